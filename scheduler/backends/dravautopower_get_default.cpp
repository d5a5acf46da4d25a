/*
 * Fills a task with the back-end's default values, given as key and text pairs. GetById and
 * ListKind call it first and then overwrite fields, so it must precede EntryToTask.
 */
#include "scheduler/backends/dravautopower_internal.h"

namespace drav::dravautopower {

int GetDefault(DRAV_SCHED_TASK *pTask) {
    if (!QLIBC_CHECK_ARG(pTask != nullptr, "((void *)0) != pTask")) return -1;
    const char *const pairs[][2] = {
        {"id", "-1"},       {"name", "Power"},   {"run hour", "0"},
        {"run min", "0"},   {"start year", "0"}, {"start month", "0"},
        {"start day", "0"}, {"app", ""},         {"app name", "#schedule:power_on_off#"},
        {"action", ""},     {"cmd", ""},         {"state", "enabled"},
        {"type", "daily"},
    };
    return drav::sched::FillDefault(pTask, pairs, sizeof(pairs) / sizeof(pairs[0]));
}

}  // namespace drav::dravautopower
