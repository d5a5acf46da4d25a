#include <cstdlib>
#include <cstring>

#include "core/cxx/child.h"
#include "core/cxx/lock.h"
#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "drav/share_services.h"
#include "share/share/share_internal.h"
#include "share/sharedb/sharedb_internal.h"
#include "share/shareset/shareset_internal.h"

namespace {

using drav::shareset::Change;
using qlibc::SavedErr;

constexpr unsigned kLockedEncrypted = DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED;

bool LockedEncrypted(const DRAVSHARE *pShare) {
    return (pShare->status & kLockedEncrypted) == kLockedEncrypted;
}

bool FileIndexed(const DRAVSHARE *pShare) {
    return pShare != nullptr && (pShare->status & DRAV_SHARE_FILEINDEX) != 0;
}

// What the checks before the lock did to the file index, undone after a failure.
struct IndexState {
    bool removed = false;
    bool paused = false;
};

// The checks before the lock: nothing is touched when they fail.
int Checks(const char *szOld, DRAVSHARE *pNew, drav::SharePtr *pOld, IndexState *pIndex) {
    if (pNew == nullptr || pNew->szName == nullptr || pNew->szPath == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!BlQLIBIsShareName(pNew->szName)) {
        QLIBC_LOG(LOG_ERR, "Bad BlQLIBIsShareName with %s", pNew->szName);
        return QLIBC_FAIL(DRAV_E_SHARE_NAME);
    }
    // A path that would be stored is refused here, before a directory is made
    // or changed: "/volume1/../etc" never reaches mkdir or chmod.
    if (!drav::SharePtr(DRAVShareAlloc(pNew))) return -1;
    // Nor is a record stored that smb.conf cannot carry.
    if (drav::share::ConfCarries(pNew) != 0) return -1;
    // Nor does a path through a link get that far: whoever can write inside a
    // share could plant one to aim the directory's making, mode or move
    // outside the volume (the steps that make or move go through places too).
    qlibc::dirs::Place place;
    if (drav::share::PlaceOrRefuse(pNew->szPath, &place) == drav::share::DirOpen::kRefused)
        return -1;
    if (szOld != nullptr) {
        DRAVSHARE *p = nullptr;
        int rc = DRAVShareGet(szOld, &p);
        pOld->reset(p);
        if (rc != 0) return -1;
        if (ShareVolumeWritableCheck(pNew->szPath) != 1 ||
            ShareVolumeWritableCheck((*pOld)->szPath) != 1)
            return -1;
    }
    const DRAVSHARE *pPrev = pOld->get();
    if (FileIndexed(pNew) && !FileIndexed(pPrev)) {
        int rc = DRAVIndexFIndexIsSpaceEnough(pNew->szPath);
        if (rc < 0) return -1;
        if (rc == 0) return QLIBC_FAIL(QLIBC_E_WRITE);
    }
    if (FileIndexed(pPrev) && !FileIndexed(pNew)) {
        (void)DRAVShareFIndexSet(2, pPrev->szName);
        pIndex->removed = true;
    } else if (FileIndexed(pPrev) && FileIndexed(pNew) && !LockedEncrypted(pPrev)) {
        (void)DRAVIndexFIndexNotify(pPrev->szName, 1);
        pIndex->paused = true;
    }
    return 0;
}

// The keys of the names as a creation or a change needs them.
int KeysCheck(DRAV_SHARE_DB *pDB, const char *szOld, const DRAVSHARE *pNew) {
    char key[drav::sharedb::kKeyMax];
    int cbKey = drav::sharedb::UpperKey(pNew->szName, key);
    if (cbKey < 0) return -1;
    if (cbKey <= 1) return QLIBC_FAIL(QLIBC_E_PARAM);
    const bool exists = DRAVShareDBCheckExists(pDB, key, cbKey - 1, nullptr, 0) == 1;
    if (szOld != nullptr && QLIBCUnicodeUTF8StrCaseCmp(szOld, pNew->szName) == 0) {
        if (!exists) return QLIBC_FAIL(DRAV_E_SHARE_NOENT);
        return 0;
    }
    if (exists) {
        if (szOld == nullptr) QLIBC_LOG(LOG_ERR, "Share named %s exised", pNew->szName);
        return QLIBC_FAIL(DRAV_E_SHARE_EXISTS);
    }
    if (szOld == nullptr) return 0;
    char oldKey[drav::sharedb::kKeyMax];
    int cbOld = drav::sharedb::UpperKey(szOld, oldKey);
    if (cbOld < 0) return -1;
    if (DRAVShareDBCheckExists(pDB, oldKey, cbOld - 1, nullptr, 0) != 1)
        return QLIBC_FAIL(DRAV_E_SHARE_NOENT);
    return 0;
}

// After a change or creation that holds: the right map and the Time
// Machine share follow the name.
void NameFollowers(const char *szOld, const DRAVSHARE *pNew) {
    if (szOld == nullptr) {
        if (DRAVShareMapSet(pNew->szName, pNew, nullptr) != 0)
            QLIBC_LOG(LOG_ERR, "Failed to set share right map: [%s], errno=0x%04X", pNew->szName,
                      QLIBCErrGet());
        return;
    }
    if (DRAVShareMapSet(szOld, pNew, nullptr) != 0)
        QLIBC_LOG(LOG_ERR,
                  "Failed to set share right map: old name: %s, new name: %s, errno=0x%04X", szOld,
                  pNew->szName, QLIBCErrGet());
    if (drav::services::ForShares().afpTimeMachineSet(szOld, pNew->szName) != 0)
        QLIBC_LOG(LOG_ERR,
                  "Failed to rename time machine share: old: %s, new name: %s, errno=0x%04X", szOld,
                  pNew->szName, QLIBCErrGet());
}

// smb.conf was not written: the cache gives the new record up, so that it
// holds the share as smb.conf has it (none for a creation).
void StoreUndo(DRAV_SHARE_DB *pDB, Change &c) {
    const SavedErr failed;
    if (c.szOld != nullptr)
        drav::shareset::UnwrittenChangeUndo(pDB, c);
    else if (DRAVShareDBDelete(pDB, c.pNew->szName) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to take share %s out of the cache", c.pNew->szName);
    failed.Restore();
}

// The key checks, the creation or change and the cache dump, under the
// Samba-configuration lock.
int Locked(const char *szOld, DRAVSHARE *pNew, DRAV_COPY_OPTION *pOpt) {
    qlibc::NamedLock lock(qlibc::kSmbLock, qlibc::LockMode::kExclusive, 5);
    if (!lock.Held()) return QLIBC_FAIL(QLIBC_E_LOCK);
    int rc = -1;
    {
        drav::ShareDBPtr db(DRAVShareDBOpenDefault());
        Change c;
        c.szOld = szOld;
        c.pNew = pNew;
        c.pOpt = pOpt;
        if (!db) {
            QLIBC_ERR(QLIBC_E_OPEN);
        } else if (KeysCheck(db.get(), szOld, pNew) == 0) {
            pNew->status |= DRAVShareDefaultStatusGet(pNew->szName);
            rc = szOld == nullptr ? drav::shareset::CreateSteps(db.get(), pNew)
                                  : drav::shareset::ChangeSteps(db.get(), c);
            if (rc == 0 && DRAVShareDBDump(db.get()) != 0) {
                StoreUndo(db.get(), c);
                rc = -1;
            }
            if (rc == 0) NameFollowers(szOld, pNew);
        }
        DRAVShareFree(c.pCur);
    }
    if (lock.Release() != 0 && rc == 0) rc = QLIBC_FAIL(QLIBC_E_UNLOCK);
    return rc;
}

void AclToolRun(const DRAVSHARE *pShare) {
    if (pShare->szPath != nullptr)
        (void)qlibc::proc::RunApart(
            {"/usr/drav/bin/dravacltool", "-set-share-default-perm", pShare->szPath});
}

// After a success: what follows the new record outside smb.conf.
void Followers(const DRAVSHARE *pOld, const DRAVSHARE *pNew) {
    if (pOld == nullptr) {
        if (FileIndexed(pNew) && !LockedEncrypted(pNew)) (void)DRAVShareFIndexSet(1, pNew->szName);
        if ((pNew->status & DRAV_SHARE_EDIT_ACL) != 0) AclToolRun(pNew);
        return;
    }
    if (DRAVBackupS2SWatchedShareUpdate(pOld, pNew) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to update S2S watched share. remove share:[%s], add share:[%s]",
                  pOld->szName, pNew->szName);
    if (!LockedEncrypted(pNew)) {
        if (!FileIndexed(pOld) && FileIndexed(pNew))
            (void)DRAVShareFIndexSet(1, pNew->szName);
        else if (FileIndexed(pOld) && FileIndexed(pNew))
            (void)DRAVIndexFIndexNotify(pNew->szName, 0);
    }
    if ((pOld->status & DRAV_SHARE_EDIT_ACL) == 0 && (pNew->status & DRAV_SHARE_EDIT_ACL) != 0)
        AclToolRun(pNew);
    if ((pNew->status & DRAV_SHARE_MEDIAINDEX) != 0 && strcmp(pOld->szPath, pNew->szPath) != 0) {
        char oldVol[128], newVol[128];
        if (DRAVShareVolPathGet(pOld->szPath, oldVol, sizeof(oldVol)) != 0 ||
            DRAVShareVolPathGet(pNew->szPath, newVol, sizeof(newVol)) != 0) {
            QLIBC_LOG(LOG_ERR, "Illegal path old:[%s], new:[%s]", pOld->szPath, pNew->szPath);
        } else if (strcmp(oldVol, newVol) != 0) {
            (void)DRAVIndexPathAdd(pNew->szPath, nullptr, DRAV_INDEX_ADD_DIR);
        }
    }
}

}  // namespace

int DRAVShareSet(const char *szOldName, DRAVSHARE *pShare, DRAV_COPY_OPTION *pOpt) {
    drav::SharePtr old;
    IndexState index;
    if (Checks(szOldName, pShare, &old, &index) != 0) return -1;

    int rc = -1;
    qlibc::MallocPtr<DRAV_SHARE_SET_PLUGIN_CTX> ctx(
        static_cast<DRAV_SHARE_SET_PLUGIN_CTX *>(calloc(1, sizeof(DRAV_SHARE_SET_PLUGIN_CTX))));
    const std::string oldName = old ? old->szName : "";
    if (!ctx) {
        QLIBC_ERR(QLIBC_E_PARAM);
    } else {
        ctx->pOld = old.release();
        ctx->pNew = pShare;
        if (QLIBPluginInit("share", "share_set", &ctx->plugin) != 0) {
            QLIBC_LOG(LOG_ERR, "Fail to do plugin init" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
            ctx->plugin.bInit = 0;
        } else {
            if (ShareSetPluginRun(QLIBPLUGIN_ACTION_PRE, ctx.get()) < 0)
                QLIBC_LOG(LOG_ERR, "Fail to execute share plugin (PRE)");
            rc = Locked(szOldName, pShare, pOpt);
            if (rc == 0) {
                SavedErr before;
                Followers(ctx->pOld, pShare);
                before.Restore();
            }
        }
    }
    SavedErr failed;
    if (ctx) {
        ctx->result = rc;
        if (ShareSetPluginRun(QLIBPLUGIN_ACTION_POST, ctx.get()) < 0)
            QLIBC_LOG(LOG_ERR, "Fail to execute share plugin (POST)");
        (void)ShareSetPluginExit(ctx.get());
    }
    if (rc != 0) {
        if (index.removed)
            (void)DRAVShareFIndexSet(1, oldName.c_str());
        else if (index.paused)
            (void)DRAVIndexFIndexNotify(oldName.c_str(), 0);
    }
    failed.Restore();
    return rc;
}
