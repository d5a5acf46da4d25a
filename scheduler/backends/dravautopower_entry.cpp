/*
 * Translates between a schedule entry and a scheduler task, in both directions. The entry holds no
 * kind, so the caller passes it in one direction, and in the other only time, days and state
 * survive. EntryToTask leaves the id and name alone; its callers set those.
 */
#include <cstring>

#include "core/cxx/fixed.h"
#include "scheduler/backends/dravautopower_internal.h"

namespace drav::dravautopower {

int EntryToTask(const DRAV_POWER_SCHED &entry, int kind, DRAV_SCHED_TASK *pTask) {
    const bool off = kind == DRAV_POWER_KIND_OFF;
    pTask->backend = kBackendId;
    pTask->state = entry.enabled == 1 ? DRAV_SCHED_STATE_ENABLED : DRAV_SCHED_STATE_DISABLED;
    // Bit 0 of the mask becomes the first character: mask 62 has bits 1 to 5 set and gives
    // "0111110".
    for (int day = 0; day < 7; ++day) pTask->szWeek[day] = (entry.mask >> day & 1) ? '1' : '0';
    pTask->szWeek[7] = '\0';
    // 127 is all seven day bits, so an entry for every day is shown as daily.
    pTask->type = entry.mask == 127 ? DRAV_SCHED_TYPE_DAILY : DRAV_SCHED_TYPE_WEEKLY;
    pTask->runHour = static_cast<unsigned long>(entry.hour);
    pTask->runMin = static_cast<unsigned long>(entry.minute);
    pTask->repeatHour = 0;
    pTask->lastWorkHour = static_cast<unsigned long>(entry.hour);
    pTask->bListable = 1;
    pTask->bCanEditName = 0;
    pTask->bCanEditOwner = 0;
    pTask->bCanRunAppSameTime = 1;
    pTask->bCanRunTaskSameTime = 1;
    // Only a power-off task can be started by hand, since Run does nothing for a power-on.
    pTask->bCanRunFromUI = off ? 1 : 0;
    qlibc::CopyCut(pTask->szApp, "DRAV.WDK.TaskScheduler.AutoPower");
    qlibc::CopyCut(pTask->szAppArgs, off ? "poweroff" : "poweron");
    qlibc::CopyCut(pTask->szAppName, "#schedule:power_on_off#");
    qlibc::CopyCut(pTask->szAction, off ? "#schedule:power_off#" : "#schedule:power_on#");
    return DRAVSchedTaskTriggerDateGet(pTask) == 0 ? 0 : -1;
}

bool TaskToEntry(const DRAV_SCHED_TASK &task, DRAV_POWER_SCHED *pEntry) {
    // A time the schedule cannot hold would come back as another entry.
    if (task.runHour > 23 || task.runMin > 59) return false;
    int mask = 0;
    for (int day = 0; day < 7; ++day)
        if (drav::sched::RunsOnWeekday(task, day)) mask |= 1 << day;
    // Any state other than enabled is stored as 0.
    pEntry->enabled = task.state == DRAV_SCHED_STATE_ENABLED ? 1 : 0;
    pEntry->mask = static_cast<int8_t>(mask);
    pEntry->hour = static_cast<int8_t>(task.runHour);
    pEntry->minute = static_cast<int8_t>(task.runMin);
    return true;
}

}  // namespace drav::dravautopower
