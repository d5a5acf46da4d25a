/*
 * Orders two dates by year, then month, then day; the time of day plays no part.
 */
#include "scheduler/scheduler_internal.h"

int DRAVSchedDateCompare(const DRAV_SCHED_DATE *pDate1, const DRAV_SCHED_DATE *pDate2) {
    if (!QLIBC_CHECK_ARG(pDate1 != nullptr, "((void *)0) != pDate1") ||
        !QLIBC_CHECK_ARG(pDate2 != nullptr, "NULL != pDate2"))
        return -1;
    const int a[] = {pDate1->year, pDate1->month, pDate1->day};
    const int b[] = {pDate2->year, pDate2->month, pDate2->day};
    for (int i = 0; i < 3; ++i) {
        // As unsigned values, negative fields sort after all others: -1 becomes the largest.
        auto x = static_cast<unsigned>(a[i]), y = static_cast<unsigned>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}
