#include <cstring>
#include <set>
#include <string>

#include "drav/scheduler_owners.h"
#include "drav_scheduler.h"
#include "drav_service.h"
#include "dravschedgetter.h"
#include "dravschedsetter.h"
#include "updater/configupdate/backup_internal.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::backup;

namespace {

int SetSectionValue(const char *szFile, const char *szSection, const char *szKey,
                    const char *szValue) {
    if (QLIBCFileSetSectionValue(szFile, szSection, szKey, szValue, "\t%s=\"%s\"\n") < 0) {
        UPDT_LIB_LOG("QLIBCFileSetSectionValue() failed!! task=[%s], draverr=[0x%04X]", szSection,
                     QLIBCErrGet());
        return -1;
    }
    return 0;
}

// The crontab schedule as a weekly task of the backup, not stored yet; null
// after a log line.
drav::SchedTaskPtr NewTask(const DRAVSCHEDULE &sched, const std::string &cmd, const char *szSection,
                           int kind) {
    drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
    if (task == nullptr) {
        UPDT_LIB_LOG("Failed to new task. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return task;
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
    return task;
}

// The schedule ids that the backups' configurations name; false when a
// configuration cannot be read.
bool NamedIds(std::set<long> *ids) {
    for (const Kind &kind : kKinds) {
        if (QLIBCFileIsRegular(kind.file) != 1) continue;
        qlibc::SzListPtr names(QLIBCSzListAlloc(1024));
        if (names == nullptr || QLIBCFileEnumSection(kind.file, qlibc::InOut(names)) < 0)
            return false;
        for (int i = 0; i < names->nItem; ++i) {
            const char *name = QLIBCSzListGet(names.get(), i);
            if (name != nullptr) ids->insert(StoredScheduleId(kind.file, name));
        }
    }
    return true;
}

// A stored task that this step saved as want and that no backup names: a run cut
// short between the save and the record of its id left it. Its id; -1 when there
// is none, or when the tasks or the configurations cannot be read.
long UnrecordedTask(const DRAV_SCHED_TASK &want) {
    DRAV_SCHED_BACKEND backend{};
    backend.id = DRAV_SCHED_BACKEND_GENERAL;
    if (dravschedule_init("dravschedule", &backend) != 0) return -1;
    DRAV_SCHED_TASK *head = nullptr;
    const int count = backend.fnList(&head, nullptr);
    const drav::SchedTaskListPtr tasks(head);
    std::set<long> named;
    if (count <= 0 || !NamedIds(&named)) return -1;
    long id = -1;
    for (const DRAV_SCHED_TASK *t = head; t != nullptr; t = t->next) {
        const bool same = strcmp(t->szName, want.szName) == 0 &&
                          strcmp(t->szCmd, want.szCmd) == 0 && strcmp(t->szApp, want.szApp) == 0 &&
                          strcmp(t->szAppName, want.szAppName) == 0 &&
                          strcmp(t->szAction, want.szAction) == 0;
        if (same && named.count(t->id) == 0 && (id < 0 || t->id < id)) id = t->id;
    }
    return id;
}

// The task stored, as a new one when its id is -1: its id, or -1 after a log line.
long SaveTask(DRAV_SCHED_TASK *t) {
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
        drav::SchedTaskPtr task = NewTask(sched, cmd, szSection, kind);
        if (task == nullptr) return -1;
        // A task that a run cut short saved for this backup is saved again under
        // its id, in place of a second one.
        (void)DRAVSchedTaskSetId(task.get(), UnrecordedTask(*task));
        const long id = SaveTask(task.get());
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
