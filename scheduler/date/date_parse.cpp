/*
 * Splits a yyyy/m/d text into numbers after checking its form. Ranges are not checked:
 * "2024/13/45" passes.
 */
#include <cstdlib>
#include <string_view>

#include "scheduler/date/date_internal.h"

int DRAVSchedDateParse(const char *szDateOrg, DRAV_SCHED_DATE *pDate) {
    if (!QLIBC_CHECK_ARG(szDateOrg != nullptr, "((void *)0) != szDateOrg") ||
        !QLIBC_CHECK_ARG(pDate != nullptr, "NULL != pDate"))
        return -1;
    std::string_view text(szDateOrg);
    size_t first = text.find('/');
    // Without a first '/', the search is not repeated and second is npos too.
    size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
    // yyyy/m/d: the first '/' fifth, the second one or two characters later.
    bool ok = text.size() >= 8 && text.size() <= 10 && drav::sched::OnlyDigitsAnd(text, '/') &&
              first == 4 && second != std::string_view::npos &&
              (second == first + 2 || second == first + 3);
    if (!ok) {
        QLIBC_LOG(LOG_ERR, "Bad date format: [%s]", szDateOrg);
        return QLIBC_FAIL(QLIBC_E_BADTEXT);
    }
    // atoi stops at the next '/': in "2024/3/15" the numbers start at 0, 5 and 7. Weekday, hour
    // and minute keep their values.
    pDate->year = atoi(szDateOrg);
    pDate->month = atoi(szDateOrg + first + 1);
    pDate->day = atoi(szDateOrg + second + 1);
    return 0;
}
