/*
 * Gives the stored scheduler tasks of one backup configuration a freshly built command. Each
 * section of the file is one backup: its schedule id leads to a task that is loaded, changed and
 * saved again. A task that cannot be allocated or loaded ends the walk with -1, while a failed
 * save is only logged and the walk goes on.
 */
#include <string>

#include "drav/scheduler_owners.h"
#include "drav_scheduler.h"
#include "dravschedsetter.h"
#include "updater/configupdate/backup_internal.h"
#include "updater/configupdate/steps_internal.h"

using updt::backup::Command;
using updt::backup::StoredScheduleId;

int UpdateBackupSchedSetting(const char *szFile, const char *szProgram, const char *szFormat) {
    qlibc::SzListPtr names(QLIBCSzListAlloc(1024));
    if (names == nullptr) {
        UPDT_LIB_LOG("Out of memory.");
        return -1;
    }
    if (szFile == nullptr || szProgram == nullptr || szFormat == nullptr) {
        UPDT_LIB_LOG("bad parameters");
        return -1;
    }
    if (QLIBCFileEnumSection(szFile, qlibc::InOut(names)) <= 0) return 0;
    for (int i = 0; i < names->nItem; ++i) {
        const char *name = QLIBCSzListGet(names.get(), i);
        if (name == nullptr) continue;
        const long id = StoredScheduleId(szFile, name);
        // An id of 0 or less, such as the "-1" that UpdateBackupTaskCreate records for a backup
        // without a crontab line, names no task to load.
        if (id <= 0) continue;
        drav::SchedTaskPtr task(DRAVSchedTaskAlloc());
        if (task == nullptr) {
            UPDT_LIB_LOG("Failed to malloc task");
            return -1;
        }
        if (DRAVSchedTaskLoad(id, task.get()) < 0) {
            UPDT_LIB_LOG("Failed to load schedule.");
            return -1;
        }
        (void)DRAVSchedTaskSetCmd(task.get(), Command(szFormat, szProgram, name).c_str());
        (void)DRAVSchedTaskSetCanRunAppSameTime(task.get(), 1);
        (void)DRAVSchedTaskSetCanRunTaskSameTime(task.get(), 1);
        if (DRAVSchedTaskSave(task.get()) < 0)
            UPDT_LIB_LOG("Save task failed. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
    }
    return 0;
}
