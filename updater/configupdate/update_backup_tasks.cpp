#include <cstring>

#include "drav_share.h"
#include "updater/configupdate/backup_internal.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::backup;

namespace {

// The kind of a LUN task: local without a backup server and address, else
// network; -1 when its configuration cannot be read.
int LunKind(const char *szTask) {
    DRAV_LUNBKP_TASKCONFIG config;
    memset(&config, 0, sizeof config);
    if (DRAVISCSILunBkpTaskConfigGet(szTask, &config) <= 0) {
        UPDT_LIB_LOG("Failed to get task config, task = %s", szTask);
        return -1;
    }
    return config.bkp_server[0] == '\0' && config.bkp_ip[0] == '\0' ? kLocalLun : kLocalLun + 1;
}

// Every task of one file; false when no list could be had.
bool ConvertFile(int fileKind) {
    qlibc::SzListPtr names(QLIBCSzListAlloc(1024));
    if (names == nullptr) return false;
    const Kind &kind = kKinds[fileKind];
    if (QLIBCFileEnumSection(kind.file, qlibc::InOut(names)) <= 0) return true;
    for (int i = 0; i < names->nItem; ++i) {
        const char *name = QLIBCSzListGet(names.get(), i);
        if (name == nullptr) continue;
        const int taskKind = fileKind == kLocalLun ? LunKind(name) : fileKind;
        if (taskKind < 0) continue;
        (void)UpdateBackupTaskCreate(OldCommand(kind.format, kind.program, name).c_str(), kind.file,
                                     name, taskKind);
    }
    return true;
}

}  // namespace

int UpdateBackupTasks(void) {
    for (int fileKind = 0; fileKind <= kLocalLun; ++fileKind)
        if (!ConvertFile(fileKind)) return -1;
    return 0;
}
