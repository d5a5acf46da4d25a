/*
 * Marks a share suspended, stores it under its old name and has the file services reload.
 */
#include "core/platform/machine.h"
#include "drav/share_services.h"
#include "share/sharedb/sharedb_internal.h"
#include "share/shareset/shareset_internal.h"

int ShareAccessSuspend(DRAV_SHARE_DB *pDB, DRAVSHARE *pShare, const char *szOldName) {
    if (pDB == nullptr || pShare == nullptr || szOldName == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    pShare->status |= DRAV_SHARE_SUSPENDED;
    // Put changes the opened database only; the dump writes the configuration, so it must succeed
    // before the reload.
    if (drav::sharedb::Put(pDB, szOldName, pShare) != 0 || DRAVShareDBDump(pDB) != 0) return -1;
    // The file services read the shut share before they are reloaded.
    (void)qlibc::platform::Machine().wait(-1, 1);
    (void)drav::services::ForShares().fileServiceReload();
    return 0;
}
