#include <dirent.h>
#include <ftw.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "core/platform/machine.h"
#include "share/share/share_internal.h"
#include "share/shareset/shareset_internal.h"

namespace drav::shareset {

namespace {

// An encryption action on the share under a name with the key mode.
int Action(int action, const char *szName, DRAVSHARE *pShare, int keyMode) {
    DRAV_SHARE_ENC_ACTION_ARG arg = {};
    if (!qlibc::CopyWhole(arg.name, szName)) return QLIBC_FAIL(QLIBC_E_PARAM);
    arg.pShare = pShare;
    arg.keyLength = static_cast<short>(pShare->lenEncKey);
    arg.keyMode = keyMode;
    return DRAVShareEncryptionAction(action, &arg);
}

// Every name below the path fits an encrypted share: 0, or -1 with 0xC300
// (or 0xBE00 for a walk that failed). The share is walked through its
// descriptors, never through a link a share user planted; a file system
// mounted below is not entered (the change refuses the share for it).
int NamesFit(const char *szPath) {
    QLIBCErrSet(0);
    qlibc::Fd top;
    if (drav::share::OpenShareDir(szPath, nullptr, &top) != drav::share::DirOpen::kDone) {
        QLIBC_LOG(LOG_ERR, "nftw failed");
        return QLIBC_FAIL(DRAV_E_SHARE_VOLPATH);
    }
    // The names from the top down to the directory whose entries are met.
    std::vector<std::string> levels;
    bool stopped = false;
    const auto entry = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        if (stopped) return false;
        const bool dir = m.type == DT_DIR;
        std::string path(szPath);
        for (size_t i = 0; i + 1 < m.depth && i < levels.size(); ++i) path += "/" + levels[i];
        path += "/";
        struct FTW at = {.base = static_cast<int>(path.size()), .level = static_cast<int>(m.depth)};
        path += m.name;
        stopped =
            ShareEncryptNameCheck(path.c_str(), nullptr, dir ? FTW_D : FTW_F, &at) == FTW_STOP;
        return !stopped && (dir || m.type == DT_UNKNOWN);
    };
    const auto unopened = [](const qlibc::dirs::Met &, int err, qlibc::dirs::FirstError *pFirst) {
        // Not a directory after all, or a link: nothing below to check.
        if (err != ENOTDIR && err != ELOOP) pFirst->Note(err);
    };
    const auto entered = [&](const qlibc::dirs::Met &m, int, qlibc::dirs::FirstError *) {
        levels.resize(m.depth - 1);
        levels.emplace_back(m.name);
        return !stopped;
    };
    const auto elsewhere = [](const qlibc::dirs::Met &, qlibc::dirs::FirstError *) {};
    const bool walked = qlibc::dirs::WalkIn(
        top.Get(),
        {.entry = entry, .unopened = unopened, .entered = entered, .elsewhere = elsewhere});
    if (stopped) return -1;
    if (!walked) {
        QLIBC_LOG(LOG_ERR, "nftw failed");
        return QLIBC_FAIL(DRAV_E_SHARE_VOLPATH);
    }
    return QLIBCErrGet() == DRAV_E_EA_NAMELEN ? -1 : 0;
}

}  // namespace

int EncryptStart(DRAV_SHARE_DB *pDB, Change &c) {
    DRAVSHARE *pCur = c.pCur, *pNew = c.pNew;
    if (ShareCheckAndSetWriteBio(pNew->szPath) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", pNew->szName);
    if (NamesFit(pCur->szPath) != 0) return -1;
    if (c.hasMount) return QLIBC_FAIL(DRAV_E_SHARE_PATH);
    pCur->status |= DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED;
    if (ShareAccessSuspend(pDB, pCur, c.szOld) != 0) return -1;
    c.suspended = true;
    char aside[4096];
    (void)snprintf(aside, sizeof(aside), "%s_bkp%ld", pCur->szPath,
                   static_cast<long>(qlibc::platform::Machine().now()));
    if (!RenameShareDir(pCur->szPath, aside)) return -1;
    if (DRAVEARename(pCur->szPath, aside, -1, nullptr) < 0) return -1;
    pNew->status |= DRAV_SHARE_LOCKED;
    if (Action(DRAV_SHARE_ENC_UNLOCK, pNew->szName, pNew, 4) != 0) {
        QLIBC_LOG(LOG_ERR, "decrypt share [%s] failed.", pNew->szName);
        const SavedErr failed;
        // Nothing was copied: the data goes back to its path, where the
        // share is restored as it was.
        if (RenameShareDir(aside, pCur->szPath))
            (void)DRAVEARename(aside, pCur->szPath, -1, nullptr);
        else
            QLIBC_LOG(LOG_ERR, "The data of share %s stays at %s", pCur->szName, aside);
        failed.Restore();
        return -1;
    }
    c.oldDataPath = aside;
    c.moveMode = kMoveDirect;
    return 0;
}

int EncryptionFollowUp(Change &c) {
    DRAVSHARE *pCur = c.pCur, *pNew = c.pNew;
    if (c.decrypting) {
        pCur->status &= ~DRAV_SHARE_LOCKED;
        if (Action(DRAV_SHARE_ENC_KEY_REMOVE, pNew->szName, pCur, 0) != 0) {
            QLIBC_LOG(LOG_ERR, "Delete old data failed.");
            return -1;
        }
        c.keysGone = true;
        return 0;
    }
    if (c.moveMode == kMoveDirect) {
        if ((pNew->status & DRAV_SHARE_AUTODECRYPT) != 0) return 0;
        if (Action(DRAV_SHARE_ENC_KEY_WRITE, pNew->szName, pNew, 4) != 0) {
            QLIBC_LOG(LOG_ERR, "Key re-encrypt failed.");
            return -1;
        }
        return 0;
    }
    if ((pCur->status & DRAV_SHARE_ENCRYPTED) == 0 || !(c.renamed || c.moved)) return 0;
    std::string newLower, curLower;
    if (!LowerPathGet(pNew, &newLower) || !LowerPathGet(pCur, &curLower)) return -1;
    c.keysFollowed = true;
    if (c.renamed) {
        (void)RenameShareDir(curLower.c_str(), newLower.c_str());
    } else if (DRAVShareMove(curLower.c_str(), newLower.c_str(), DRAV_SHARE_MOVE_ALL, nullptr) !=
               0) {
        QLIBC_LOG(LOG_ERR, "Failed to move data: old path: %s, new path: %s", curLower.c_str(),
                  newLower.c_str());
        return -1;
    }
    if (Action(DRAV_SHARE_ENC_RENAME, pNew->szName, pCur, 0) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to rename encrypted key [%s] -> [%s].", pCur->szName,
                  pNew->szName);
        return -1;
    }
    return 0;
}

}  // namespace drav::shareset
