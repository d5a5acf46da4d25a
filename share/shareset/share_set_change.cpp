#include <cstring>

#include "drav/share_services.h"
#include "drav_storage.h"
#include "share/reloc/reloc_internal.h"
#include "share/sharedb/sharedb_internal.h"
#include "share/shareset/shareset_internal.h"

namespace drav::shareset {

namespace {

bool Encrypted(const DRAVSHARE *pShare) {
    return (pShare->status & DRAV_SHARE_ENCRYPTED) != 0;
}

// The data step of a change whose data path changes.
int DataStep(DRAV_SHARE_DB *pDB, Change &c) {
    const char *newPath = c.pNew->szPath;
    if (c.hasMount) return QLIBC_FAIL(DRAV_E_SHARE_PATH);
    if (ShareCheckAndSetWriteBio(newPath) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", c.pNew->szName);
    char oldVol[64], newVol[64];
    if (DRAVShareVolPathGet(c.oldDataPath.c_str(), oldVol, sizeof(oldVol)) != 0 ||
        DRAVShareVolPathGet(newPath, newVol, sizeof(newVol)) != 0) {
        QLIBC_LOG(LOG_ERR, "Illegal path old:[%s], new:[%s]", c.oldDataPath.c_str(), newPath);
        return -1;
    }
    if (strcmp(oldVol, newVol) == 0 && c.moveMode == kMoveTmp && !c.decrypting) {
        c.renamed = c.finish = true;
        return 0;
    }
    if (Encrypted(c.pCur) && DRAVShareCheckFolderState(c.oldDataPath.c_str()) != 1) {
        // A locked share: only its lower directory moves (EncryptionFollowUp).
        c.moved = true;
        return 0;
    }
    if (c.moveMode == kMoveTmp) {
        if (ShareAccessSuspend(pDB, c.pCur, c.szOld) != 0) return -1;
        c.suspended = true;
    }
    if (DRAVShareMove(c.oldDataPath.c_str(), newPath, c.moveMode, c.pOpt) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to Copy share's data: step=0x%X, oldpath=%s, newpath=%s",
                  static_cast<unsigned>(c.moveMode), c.oldDataPath.c_str(), newPath);
        return -1;
    }
    c.moved = c.finish = true;
    return 0;
}

// After the steps went well: the data taken to its new path.
int Finish(Change &c) {
    const char *newPath = c.pNew->szPath;
    if (c.moved) {
        if (c.moveMode == kMoveDirect || !c.finish) return 0;
        if (drav::reloc::MoveFromTmp(c.oldDataPath.c_str(), newPath, c.pOpt, &c.placed) == 0)
            return 0;
        QLIBC_LOG(LOG_ERR, "Failed to Move tmp data to new share: old path: %s, new path: %s",
                  c.oldDataPath.c_str(), newPath);
        // The data is at the new path: the share stays there.
        if (c.placed) return -1;
        // The encrypted copy is given up: the staged copy is all there is.
        std::string dir, staged;
        if (c.keysGone && drav::reloc::StagedPaths(newPath, &dir, &staged)) {
            QLIBC_LOG(LOG_ERR, "The decrypted data of share %s stays at %s", c.pNew->szName,
                      staged.c_str());
            return QLIBC_FAIL(DRAV_E_MOVE_RENAME);
        }
        return -1;
    }
    if (!c.renamed) return 0;
    // An unlocked encrypted share's path is a mount, which cannot be renamed;
    // its lower directory and keys have moved already, so the change stands.
    if (!RenameShareDir(c.pCur->szPath, newPath)) return Encrypted(c.pCur) ? 0 : -1;
    (void)DRAVEARename(c.pCur->szPath, newPath, -1, nullptr);
    return 0;
}

// A change that failed while its data is still at the old path: the staged
// copy goes, and the share is reachable there again as it was.
void Undo(DRAV_SHARE_DB *pDB, Change &c) {
    if (c.moved && c.moveMode == kMoveTmp && !c.keysGone)
        (void)DRAVShareMove(nullptr, c.pNew->szPath, DRAV_SHARE_MOVE_CLEAN, nullptr);
    // Past these points the data or its keys are elsewhere already.
    if (c.moveMode != kMoveTmp || c.keysGone || c.keysFollowed || c.placed) return;
    UndoReferences(c);
    if (!c.stored && !c.suspended) return;
    c.pCur->status = c.curStatus;
    if (drav::sharedb::Put(pDB, c.stored ? c.pNew->szName : c.szOld, c.pCur) != 0 ||
        DRAVShareDBDump(pDB) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to restore share %s at %s", c.pCur->szName, c.pCur->szPath);
        return;
    }
    QLIBC_LOG(LOG_ERR, "Share %s stays at %s", c.pCur->szName, c.pCur->szPath);
    if (c.suspended) (void)drav::services::ForShares().fileServiceReload();
}

// The encryption transition of a change: decryption, encryption or neither.
int Transition(DRAV_SHARE_DB *pDB, Change &c) {
    const unsigned cur = c.pCur->status, now = c.pNew->status;
    if ((cur & 3) == DRAV_SHARE_ENCRYPTED && (now & 0xF) == 0) {
        c.oldDataPath = c.pCur->szPath;
        c.decrypting = true;
        c.moveMode = kMoveTmp;
        return 0;
    }
    if ((cur & 3) == 0 && (now & 3) == DRAV_SHARE_ENCRYPTED) return EncryptStart(pDB, c);
    if (Encrypted(c.pNew)) c.pNew->lenEncKey = c.pCur->lenEncKey;
    c.oldDataPath = c.pCur->szPath;
    c.moveMode = kMoveTmp;
    return 0;
}

int Steps(DRAV_SHARE_DB *pDB, Change &c) {
    if (DRAVShareDBGet(pDB, c.szOld, &c.pCur) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get share naming %s", c.szOld);
        return -1;
    }
    c.curStatus = c.pCur->status;
    if (c.pCur->szPath[0] == '\0' || c.pNew->szPath[0] == '\0') {
        QLIBC_LOG(LOG_ERR, "There is no path configuration in share %s", c.szOld);
        return QLIBC_FAIL(DRAV_E_SHARE_NOPATH);
    }
    const int mount = DRAVFSHasMountPoint(c.pCur->szPath);
    if (mount < 0)
        QLIBC_LOG(LOG_ERR, "Fail to check DRAVFSHasMountPoint(%s)" QLIBC_ERR_STATE_FMT,
                  c.pCur->szPath, QLIBC_ERR_STATE_ARGS);
    // An encrypted share's decrypted view is a mount of its own.
    c.hasMount = mount == 1 && !Encrypted(c.pCur);
    if (Transition(pDB, c) != 0) return -1;
    if (c.oldDataPath != c.pNew->szPath || c.decrypting) {
        if (DataStep(pDB, c) != 0) return -1;
    } else {
        c.finish = true;
    }
    if (DRAVShareDBSet(pDB, c.szOld, c.pNew) != 0) return -1;
    c.stored = true;
    if (References(c) != 0 || EncryptionFollowUp(c) != 0) return -1;
    return Finish(c);
}

}  // namespace

int ChangeSteps(DRAV_SHARE_DB *pDB, Change &c) {
    if (Steps(pDB, c) == 0) return 0;
    const SavedErr failed;
    if (c.pCur != nullptr) Undo(pDB, c);
    failed.Restore();
    return -1;
}

void UnwrittenChangeUndo(DRAV_SHARE_DB *pDB, Change &c) {
    if (c.moved || c.renamed) {
        QLIBC_LOG(LOG_ERR, "Share %s stays at %s for the next write of smb.conf", c.pNew->szName,
                  c.pNew->szPath);
        return;
    }
    UndoReferences(c);
    c.pCur->status = c.curStatus;
    if (drav::sharedb::Put(pDB, c.pNew->szName, c.pCur) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to restore share %s at %s", c.pCur->szName, c.pCur->szPath);
}

}  // namespace drav::shareset
