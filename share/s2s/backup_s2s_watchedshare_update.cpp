#include <cstring>
#include <string>

#include "core/cxx/child.h"
#include "core/qlibc.h"
#include "drav/share_owners.h"
#include "share/s2s/s2s_internal.h"

namespace {

// Where the share's data really lies: the lower directory of an encrypted
// share, else its path. False when the lower directory could not be had (the
// share's path is given then), which counts as a changed path.
bool DataPath(const DRAVSHARE *pShare, std::string *pPath) {
    *pPath = pShare->szPath;
    if ((pShare->status & DRAV_SHARE_ENCRYPTED) == 0) return true;
    // The action may change the record it is given: it works on a copy.
    drav::SharePtr copy(DRAVShareAlloc(pShare));
    DRAV_SHARE_ENC_ACTION_ARG arg{};
    arg.pShare = copy.get();
    if (copy == nullptr || DRAVShareEncryptionAction(DRAV_SHARE_ENC_PATH_GET, &arg) != 0) {
        qlibc::Log(LOG_ERR, "get encpath [%s] failed.", pShare->szName);
        return false;
    }
    *pPath = arg.lowerPath;
    return true;
}

}  // namespace

int DRAVBackupS2SWatchedShareUpdate(const DRAVSHARE *pOld, const DRAVSHARE *pNew) {
    using namespace drav::s2s;
    if (pOld == nullptr || pNew == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!Supported() || pOld->szName == nullptr || pOld->szName[0] == '\0') return 0;
    // The tools take the new name as a word: a share without one names nothing.
    if (pNew->szName == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    for (const char *tool : {kRmWatched, kAddWatched, kSyncRealtime})
        if (QLIBCFileIsRegular(tool) != 1) return 0;

    std::string oldPath, newPath;
    bool oldKnown = DataPath(pOld, &oldPath);
    bool newKnown = DataPath(pNew, &newPath);
    if (!oldKnown || !newKnown || oldPath != newPath) {
        if (!RemoveWatched(pOld, oldPath.c_str(), "0")) {
            QLIBC_LOG(LOG_ERR, "Failed to remove S2S fake shares. shareName:[%s]  ret:[%d]",
                      pOld->szName, -1);
            return -1;
        }
        if (qlibc::proc::RunApart(
                {kAddWatched, pOld->szName, pNew->szName, newPath, EncryptedFlag(pNew)}) < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to create S2S fake shares. shareName:[%s]  ret:[%d]",
                      pNew->szName, -1);
            return -1;
        }
        return 0;
    }
    if (((pOld->status ^ pNew->status) & DRAV_SHARE_AUTODECRYPT) != 0 &&
        qlibc::proc::RunApart({kSyncRealtime, pNew->szName}) < 0) {
        QLIBC_LOG(LOG_ERR, "Sync AutoMount-changed share error. shareName:[%s]  ret:[%d]",
                  pNew->szName, -1);
        return -1;
    }
    return 0;
}
