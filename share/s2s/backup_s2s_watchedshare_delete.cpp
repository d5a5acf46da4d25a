/*
 * Runs the removal tool for a deleted share, passing "1" because the share itself goes; without
 * replication support or the tool it returns 0.
 */
#include "core/qlibc.h"
#include "share/s2s/s2s_internal.h"

int DRAVBackupS2SWatchedShareDelete(const DRAVSHARE *pShare) {
    if (pShare == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!drav::s2s::Supported() || QLIBCFileIsRegular(drav::s2s::kRmWatched) != 1) return 0;
    if (!drav::s2s::RemoveWatched(pShare, pShare->szPath, "1")) {
        QLIBC_LOG(LOG_ERR, "Failed to remove S2S fake shares. shareName:[%s]  ret:[%d]",
                  pShare->szName, -1);
        return -1;
    }
    return 0;
}
