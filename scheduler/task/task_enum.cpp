// The named values of a task's type and state, and their lookups.
#include <cstring>

#include "core/cxx/log.h"
#include "drav_scheduler.h"

// The null name ends each list, and the lookups stop on it rather than on the value. No entry may
// use -1 as its value, since DRAVSchedEnumFromName returns that for failure.
const DRAV_SCHED_ENUM DRAVSchedTypeList[] = {{0, "once"},    {1, "daily"},  {2, "weekly"},
                                             {3, "monthly"}, {4, "yearly"}, {-1, nullptr}};
const DRAV_SCHED_ENUM DRAVSchedStateList[] = {
    {0, "disabled"}, {1, "enabled"}, {2, "NotExisted"}, {-1, nullptr}};

// The name returned belongs to the list and must not be freed.
const char *DRAVSchedEnumToName(const DRAV_SCHED_ENUM *enum_list, int value) {
    if (!QLIBC_CHECK_ARG(enum_list != nullptr, "((void *)0) != enum_list")) return nullptr;
    for (const DRAV_SCHED_ENUM *e = enum_list; e->name != nullptr; ++e)
        if (e->value == value) return e->name;
    return QLIBC_FAIL_AS(QLIBC_E_NOTFOUND, nullptr);
}

int DRAVSchedEnumFromName(const DRAV_SCHED_ENUM *enum_list, const char *szName) {
    if (!QLIBC_CHECK_ARG(enum_list != nullptr, "((void *)0) != enum_list") ||
        !QLIBC_CHECK_ARG(szName != nullptr, "NULL != szName"))
        return -1;
    // The comparison is exact, so "Daily" is not found although "daily" is.
    for (const DRAV_SCHED_ENUM *e = enum_list; e->name != nullptr; ++e)
        if (strcmp(e->name, szName) == 0) return e->value;
    return QLIBC_FAIL(QLIBC_E_NOTFOUND);
}
