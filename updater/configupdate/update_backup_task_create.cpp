#include <memory>
#include <string>

#include "drav_scheduler.h"
#include "drav_service.h"
#include "dravschedgetter.h"
#include "dravschedsetter.h"
#include "updater/configupdate/backup_internal.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::backup;

namespace {

using TaskPtr = std::unique_ptr<DRAV_SCHED_TASK, decltype(&DRAVSchedTaskFree)>;

int SetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                    const char *szValue) {
    if (QLIBCFileSetSectionValue(szFile, szSection, szKey, szValue, "\t%s=\"%s\"\n") < 0) {
        UPDT_LIB_LOG("QLIBCFileSetSectionValue() failed!! task=[%s], draverr=[0x%04X]", szSection,
                     QLIBCErrGet());
        return -1;
    }
    return 0;
}

// The crontab schedule as a new weekly task of the backup: its id, or -1 after
// a log line.
long SaveTask(const DRAVSCHEDULE &sched, const std::string &cmd, const char *szSection, int kind) {
    TaskPtr task(DRAVSchedTaskAlloc(), DRAVSchedTaskFree);
    if (task == nullptr) {
        UPDT_LIB_LOG("Failed to new task. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    DRAV_SCHED_TASK *t = task.get();
    char week[8] = {0};
    for (int day = 0; day < 7; ++day) week[day] = (sched.weekdays >> day) & 1 ? '1' : '0';
    (void)DRAVSchedTaskSetId(t, -1);
    (void)DRAVSchedTaskSetCmd(t, cmd.c_str());
    (void)DRAVSchedTaskSetEnable(t, 1);
    (void)DRAVSchedTaskSetName(t, szSection);
    (void)DRAVSchedTaskSetAppName(t, "#backup:app_name#");
    if (kind >= 0 && kind < kKindCount) {
        (void)DRAVSchedTaskSetApp(t, kKinds[kind].app);
        (void)DRAVSchedTaskSetAction(t, kKinds[kind].action);
    }
    (void)DRAVSchedTaskSetWeek(t, week);
    (void)DRAVSchedTaskSetTypeWeekly(t);
    (void)DRAVSchedTaskSetRunHour(t, static_cast<unsigned long>(sched.firstHour));
    (void)DRAVSchedTaskSetRunMin(t, static_cast<unsigned long>(sched.minute));
    if (sched.lastHour > 0)
        (void)DRAVSchedTaskSetLastWorkHour(t, static_cast<unsigned long>(sched.lastHour));
    if (sched.hourInterval > 0)
        (void)DRAVSchedTaskSetRepeatHour(t, static_cast<unsigned long>(sched.hourInterval));
    (void)DRAVSchedTaskSetCanRunAppSameTime(t, 1);
    (void)DRAVSchedTaskSetCanRunTaskSameTime(t, 1);
    (void)DRAVSchedTaskSetCanRunFromUI(t, 0);
    (void)DRAVSchedTaskSetOwner(t, 0);
    (void)DRAVSchedTaskSetCanEditName(t, 0);
    (void)DRAVSchedTaskSetCanEditOwner(t, 0);
    if (DRAVSchedTaskSave(t) < 0) {
        UPDT_LIB_LOG("Save task failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    long id = -1;
    if (DRAVSchedTaskGetId(&id, t) < 0) {
        UPDT_LIB_LOG("Get schedule id failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return id;
}

}  // namespace

int UpdateBackupTaskCreate(const char *szCommand, const char *szFile, const char *szSection,
                           int kind) {
    if (szCommand == nullptr || szFile == nullptr || szSection == nullptr) {
        UPDT_LIB_LOG("bad parameters");
        return -1;
    }
    bool hasId = false;
    const long stored = StoredScheduleId(szFile, szSection, &hasId);
    DRAVSCHEDULE sched = {};
    const int found = DRAVScheduleGet(szCommand, &sched);
    if (stored > 0) {
        // Converted before: only a line that a run cut short left behind goes.
        if (found == 1) (void)DRAVScheduleRemove(szCommand);
    } else if (found == 1) {
        // The stored command passes the name to the shell as one argument.
        const std::string cmd = kind >= 0 && kind < kKindCount
                                    ? Command(kKinds[kind].format, kKinds[kind].program, szSection)
                                    : szCommand;
        const long id = SaveTask(sched, cmd, szSection, kind);
        if (id < 0) return -1;
        // The id before the line goes, so that a run cut short in between does
        // not make a second task.
        if (SetSectionValue(szFile, szSection, "schedule_id", std::to_string(id).c_str()) < 0)
            return -1;
        (void)DRAVScheduleRemove(szCommand);
    } else if (!hasId && SetSectionValue(szFile, szSection, "schedule_id", "-1") < 0) {
        return -1;
    }
    if (kind == kLocalLun || kind == kLocalLun + 1)
        (void)SetSectionValue(szFile, szSection, "dest_type", kind == kLocalLun ? "0" : "1");
    return 0;
}
