/*
 * Fills a task with starting values by putting key and text pairs into a hash and passing it to
 * TableFill. GetDefault supplies this back-end's pairs, and FillDefault works for any such table.
 */
#include <cstdio>

#include "core/cxx/owners.h"
#include "scheduler/backends/dravschedule_internal.h"

namespace drav::sched {

int FillDefault(DRAV_SCHED_TASK *pTask, const char *const (*pairs)[2], size_t count) {
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(1024));
    if (hash == nullptr) {
        QLIBC_LOG(LOG_ERR, "Alloc hash failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    for (size_t i = 0; i < count; ++i)
        if (QLIBCSzHashSetValue(qlibc::InOut(hash), pairs[i][0], pairs[i][1]) < 0) return -1;
    // The command is taken as it is: the default has no Base64 text.
    return TableFill(pTask, hash.get());
}

}  // namespace drav::sched

namespace drav::dravschedule {

int GetDefault(DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    long next = 0;
    // The number serves the name only: with ids 1 and 2 stored, the name is "Task 3" while the id
    // stays -1. Nothing reserves the number, so a task created later may get another id.
    if (NextId(&next) != 0) {
        QLIBC_LOG(LOG_ERR, "Get next id failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    char name[64];
    snprintf(name, sizeof(name), "Task %ld", next);
    const char *const pairs[][2] = {
        {"id", "-1"},        {"name", name},       {"run hour", "0"},  {"run min", "0"},
        {"start year", "0"}, {"start month", "0"}, {"start day", "0"}, {"app", ""},
        {"app name", ""},    {"action", ""},       {"cmd", ""},        {"state", "enabled"},
        {"type", "daily"},
    };
    // The count comes from the array itself, so a pair can be added without changing it here.
    return drav::sched::FillDefault(pTask, pairs, sizeof(pairs) / sizeof(pairs[0]));
}

}  // namespace drav::dravschedule
