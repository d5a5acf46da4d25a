/*
 * Parses an hour and a minute split by a colon, and sets just those two fields of the date, only
 * once the format has passed.
 */
#include <cstdlib>
#include <string_view>

#include "scheduler/date/date_internal.h"

int DRAVSchedTimeParse(const char *szTimeOrg, DRAV_SCHED_DATE *pDate) {
    if (!QLIBC_CHECK_ARG(szTimeOrg != nullptr, "((void *)0) != szTimeOrg") ||
        !QLIBC_CHECK_ARG(pDate != nullptr, "NULL != pDate"))
        return -1;
    std::string_view text(szTimeOrg);
    size_t colon = text.find(':');
    bool ok = text.size() >= 3 && text.size() <= 5 && drav::sched::OnlyDigitsAnd(text, ':') &&
              (colon == 1 || colon == 2);
    if (!ok) {
        QLIBC_LOG(LOG_ERR, "Bad time format: [%s]", szTimeOrg);
        return QLIBC_FAIL(QLIBC_E_BADTEXT);
    }
    // atoi stops at the colon, so "09:05" gives hour 9 here and minute 5 from the text after it.
    pDate->hour = atoi(szTimeOrg);
    pDate->minute = atoi(szTimeOrg + colon + 1);
    return 0;
}
