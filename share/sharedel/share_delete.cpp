#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/fixed.h"
#include "core/cxx/lock.h"
#include "core/cxx/owners.h"
#include "drav/inside.h"
#include "drav/share_services.h"
#include "drav_storage.h"
#include "share/nfs/nfs_internal.h"
#include "share/sharedb/sharedb_internal.h"
#include "share/sharedel/sharedel_internal.h"
#include "share/share/share_internal.h"

namespace {

constexpr char kInfo[] = "/etc/dravinfo.conf";
constexpr char kQuotedLine[] = "%s=\"%s\"\n";
constexpr int kNameMax = 492;
constexpr int kPathMax = 4095;
// The Samba-configuration lock's time-out for the change.
constexpr int kLockSeconds = 5;

// The record that stands for a share that could not be read, so that the
// plug-ins still see its name: the name packed at the block's end, every other
// string the empty one at its last byte, every number 0. No name check: the
// name is the caller's, whatever it is.
DRAVSHARE *Placeholder(const char *szName) {
    const size_t cbName = strlen(szName) + 1;
    const size_t cbBlock = sizeof(DRAVSHARE) + cbName;
    auto *pShare = static_cast<DRAVSHARE *>(calloc(1, cbBlock));
    if (pShare == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    char *pName = reinterpret_cast<char *>(pShare + 1);
    memcpy(pName, szName, cbName);
    pShare->szName = pName;
    pShare->szComment = pShare->szPath = pShare->szNoAccessList = pShare->szWriteList =
        pShare->szReadList = pName + cbName - 1;
    pShare->cbAlloc = pShare->cbPacked = static_cast<int>(cbBlock);
    return pShare;
}

// A program started without a shell and not waited for: its start is its
// result, since the job goes on after the deletion has returned.
bool StartInBackground(const qlibc::proc::Args &args) {
    qlibc::proc::ChildPlan plan;
    plan.noWait = true;
    int status = 0;
    return qlibc::proc::Run(args, plan, &status);
}

// One run of the deletion: the records, the multi-result and what the loop
// over the shares leaves for the steps after it.
class Deletion {
  public:
    Deletion(const char **pszNames, int count, int cleanData, QLIBMRESULT **ppMResult,
             drav::sharedel::DbDeleteFn dbDelete)
        : names_(pszNames),
          count_(count),
          cleanData_(cleanData),
          ppMResult_(ppMResult),
          dbDelete_(dbDelete),
          shares_(static_cast<size_t>(count), nullptr) {}
    ~Deletion() {
        for (DRAVSHARE *p : shares_) DRAVShareFree(p);
        CloseAndUnlock();
    }

    int Run() {
        QLIBMRESULT *p = QLIBCMResultInit(*ppMResult_, count_, DRAV_E_SHARE_NOT_DELETED);
        if (p == nullptr) return -1;
        *ppMResult_ = p;
        if (!LookUp()) return -1;
        ctx_ = std::make_unique<DRAV_SHARE_DELETE_PLUGIN_CTX>();
        ctx_->nShares = count_;
        ctx_->cleanData = cleanData_;
        ctx_->ppShares = shares_.data();
        int result = Delete();
        // The POST plug-ins may read the shares: a failed run lets go of the
        // cache and the lock before them too.
        CloseAndUnlock();
        Post(result);
        return result;
    }

  private:
    QLIBMRESULT *MR() const { return *ppMResult_; }
    int Item(int i) const { return MR()->coreError[i]; }

    bool SetItem(int i, int code) {
        if (QLIBCMResultSetCoreError(MR(), i, code) == 0) return true;
        QLIBC_LOG(LOG_DEBUG, "QLIBCMResultSetCoreError fail");
        return false;
    }
    bool RaisePluginError() {
        if (QLIBCMResultSetPluginError(MR()) == 0) return true;
        QLIBC_LOG(LOG_DEBUG, "QLIBCMResultSetPluginError fail");
        return false;
    }

    // Every share read once under the lock taken shared; false when none could be.
    bool LookUp() {
        drav::sharedb::LockedShareDB db;
        DRAV_SHARE_DB *pDB = db.Get();
        if (pDB == nullptr) return false;
        bool any = false;
        for (int i = 0; i < count_; ++i) {
            const char *szName = names_[i];
            if (szName == nullptr || szName[0] == '\0') {
                (void)SetItem(i, QLIBC_E_PARAM);
                continue;
            }
            if (DRAVShareDBGet(pDB, szName, &shares_[i]) == 0) {
                any = true;
                continue;
            }
            QLIBC_LOG(LOG_ERR, "Fail to get share info");
            (void)SetItem(i, QLIBCErrGet());
            DRAVShareFree(shares_[i]);
            shares_[i] = Placeholder(szName);
        }
        (void)db.Finish();
        return any;
    }

    int Delete() {
        ctx_->pCoreErrors = QLIBCMResultCoreErrorsGet(MR());
        if (ctx_->pCoreErrors == nullptr) {
            QLIBC_LOG(LOG_ERR, "QLIBCMResultCoreErrorsGet fail");
            return -1;
        }
        if (QLIBPluginInit("share", "share_delete", &ctx_->plugin) != 0) {
            QLIBC_LOG(LOG_ERR, "Fail to do plugin init" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
            return -1;
        }
        if (ShareDeletePluginRun(QLIBPLUGIN_ACTION_PRE, ctx_.get()) != 0)
            QLIBC_LOG(LOG_ERR, "Fail to execute share plugin (PRE)");
        supportNFS_ = QLIBCINFODefaultIsYes("supportNFS") == 1;
        if (QLIBCINFODefaultIsYes("sdcopy") == 1 &&
            USBCopyGetDestFolder(DRAV_USBCOPY_TYPE_SD, sdDest_, sizeof(sdDest_)) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get SDCopy destination folder");
            return -1;
        }
        if (QLIBCINFODefaultIsYes("usbcopy") == 1 &&
            USBCopyGetDestFolder(DRAV_USBCOPY_TYPE_USB, usbDest_, sizeof(usbDest_)) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get USBCopy destination folder");
            return -1;
        }
        lock_.emplace(qlibc::kSmbLock, qlibc::LockMode::kExclusive, kLockSeconds);
        if (!lock_->Held()) {
            QLIBC_ERR(QLIBC_E_LOCK);
            QLIBC_LOG(LOG_ERR, "Cannot lock smb.conf.");
            return -1;
        }
        pDB_ = DRAVShareDBOpenDefault();
        if (pDB_ == nullptr) {
            QLIBC_ERR(QLIBC_E_OPEN);
            QLIBC_LOG(LOG_ERR, "Connot open the database.");
            return -1;
        }
        mapExists_ = QLIBCFileIsRegular(drav::sharedb::kShareRightMap) == 1;
        QLIBCErrSet(0);

        int processed = 0;
        for (int i = 0; i < count_; ++i) {
            if (Item(i) != DRAV_E_SHARE_NOT_DELETED) continue;
            int rc = DeleteOne(i);
            if (rc < 0) return -1;
            processed += rc;
        }
        if (processed == 0) {
            if (QLIBCErrGet() == 0) QLIBC_ERR(DRAV_E_SHARE_NOENT);
            return -1;
        }
        if (!ResetCopyDestination(resetSD_, DRAV_USBCOPY_TYPE_SD, sdDest_) ||
            !ResetCopyDestination(resetUSB_, DRAV_USBCOPY_TYPE_USB, usbDest_))
            return -1;
        if (DRAVShareDBDump(pDB_) != 0) {
            const qlibc::SavedErr dumpFault;
            GiveBack();
            for (int i = 0; i < count_; ++i)
                if (!SetItem(i, DRAV_E_SHARE_NOT_DELETED)) return -1;
            dumpFault.Restore();
            return -1;
        }
        CloseAndUnlock();
        if (!StartRemoval()) return -1;
        bool anyDeleted = false;
        for (int i = 0; i < count_; ++i) anyDeleted = anyDeleted || Item(i) == 0;
        return QLIBCMResultPluginSuccess(MR()) == 1 && anyDeleted ? 0 : -1;
    }

    // The steps of one share: 1 processed, 0 it stays (its item tells why),
    // -1 the run ends.
    int DeleteOne(int i) {
        DRAVSHARE *pShare = shares_[i];
        const char *szName = names_[i];
        const char *szPath = pShare->szPath;
        const bool encrypted = (pShare->status & DRAV_SHARE_ENCRYPTED) != 0;
        if (!encrypted && !MountsGone(szName, szPath))
            return SetItem(i, DRAV_E_SHARE_MOUNT_BELOW) ? 0 : -1;
        if ((pShare->status & DRAV_SHARE_FILEINDEX) != 0)
            (void)DRAVIndexFIndexNotify(pShare->szName, 1);
        if (mapExists_ && drav::share::OnExternalDisk(szPath))
            (void)QLIBCFileRemoveSection(drav::sharedb::kShareRightMap, pShare->szName);
        (void)DRAVIndexAdd(szPath, 2);
        if (encrypted) {
            auto arg = std::make_unique<DRAV_SHARE_ENC_ACTION_ARG>();
            (void)qlibc::CopyCut(arg->name, szName);
            arg->pShare = pShare;
            (void)DRAVShareEncryptionAction(DRAV_SHARE_ENC_KEY_REMOVE_DELETE, arg.get());
        }
        char moved[kPathMax] = {};
        if (cleanData_ == 1) {
            if (DRAVShareMove2Tmp(szPath, moved, sizeof(moved)) != 0) {
                QLIBC_LOG(LOG_WARNING, "DRAVShareMove2Tmp() failed; szPath == [%s]", szPath);
                return SetItem(i, QLIBCErrGet()) ? 0 : -1;
            }
        } else if (SHAREIRemoveDir(szPath, 1) < 1) {
            QLIBC_LOG(LOG_WARNING, "SHAREIRemoveDir() failed; szPath == [%s]", szPath);
        }
        if (dbDelete_(pDB_, szName) != 0 && QLIBCErrGet() != QLIBC_E_NOTFOUND) {
            // Still a share: its data goes back where its definition says.
            int code = QLIBCErrGet();
            QLIBC_LOG(LOG_WARNING, "Failed to delete the share: %s", szName);
            if (moved[0] != '\0') (void)MoveBack(moved, szPath);
            return SetItem(i, code) ? 0 : -1;
        }
        if (!SetItem(i, 0)) return -1;
        if (moved[0] != '\0') moves_.push_back({moved, szPath});
        resetSD_ = resetSD_ || strcmp(szName, sdDest_) == 0;
        resetUSB_ = resetUSB_ || strcmp(szName, usbDest_) == 0;
        CleanReferences(pShare, szName);
        return 1;
    }

    // The CIFS, ISO 9660 and UDF mounts at or below the path removed; true when
    // no mount of any kind is left there, so that nothing of another file
    // system is moved or removed with the share.
    bool MountsGone(const char *szName, const char *szPath) {
        int has = DRAVFSHasMountPoint(szPath);
        if (has < 0) {
            QLIBC_LOG(LOG_ERR, "Fail to check DRAVFSHasMountPoint(%s)" QLIBC_ERR_STATE_FMT, szPath,
                      QLIBC_ERR_STATE_ARGS);
            return true;
        }
        if (has == 0) return true;
        constexpr int kRemovable =
            (1 << DRAV_FS_CIFS) | (1 << DRAV_FS_ISO9660) | (1 << DRAV_FS_UDF);
        if (DRAVFSISORemoteUnmount(szPath, kRemovable, 1) != 0) {
            QLIBC_LOG(LOG_ERR,
                      "Fail to delete share (%s, %s), because fail to unmount iso/remote mount "
                      "points",
                      szName, szPath);
            return false;
        }
        if (DRAVFSHasMountPoint(szPath) == 0) return true;
        QLIBC_LOG(LOG_ERR, "Fail to delete share (%s, %s), because a mount point stays below it",
                  szName, szPath);
        return false;
    }

    // What refers to a share that left the database: failures are logged only.
    void CleanReferences(const DRAVSHARE *pShare, const char *szName) {
        if (drav::services::ForShares().afpTimeMachineDel(szName) < 0)
            QLIBC_LOG(LOG_ERR, "Failed to remove time machine share: %s", szName);
        if (supportNFS_) RemoveNfsRule(pShare->szPath);
        if (DRAVBackupS2SWatchedShareDelete(pShare) != 0)
            QLIBC_LOG(LOG_ERR, "Failed to delete S2S watched-share. shareName:[%s]", szName);
        if (QLIBCFileCheckKeyValue(kInfo, "ftpanonymousroot", szName, 0) == 1) {
            if (QLIBCFileSetKeyValue(kInfo, "ftpanonymousroot", "", kQuotedLine) != 0)
                QLIBC_LOG(LOG_WARNING, "Failed to clean ftpanonymousroot of /etc/dravinfo.conf");
            if (QLIBCFileCheckKeyValue(kInfo, "ftpanonymouschroot", "yes", 0) == 1 &&
                QLIBCFileSetKeyValue(kInfo, "ftpanonymouschroot", "no", kQuotedLine) != 0)
                QLIBC_LOG(LOG_WARNING, "Failed to set ftpanonymouschroot of /etc/dravinfo.conf");
        }
        SERV_SHARE_ID id = drav::services::ForShares().serviceIdGet(szName);
        if (id <= 0) return;
        QLIBC_LOG(LOG_ERR, "Start to del %s with id %d", szName, id);
        if (drav::services::ForShares().serviceLinkRemove(id) != 0)
            QLIBC_LOG(LOG_ERR, "Failed to delete %s with service id: %d", szName, id);
        if (id == 9 && !StartInBackground({"/usr/drav/bin/camevent", "-b"}))
            QLIBC_LOG(LOG_ERR, "Failed to delete Vigilox DB entries of event");
    }

    // The rule goes under the exports lock.
    static void RemoveNfsRule(const char *szPath) {
        if (!drav::nfs::UnderExportsLock(
                [&] { return DRAVNFSRuleDelete("/etc/exports", szPath) >= 0; }))
            QLIBC_LOG(LOG_WARNING, "Failed to remove the rule of path: %s", szPath);
    }

    bool ResetCopyDestination(bool marked, int type, const char *szDest) {
        if (!marked || USBCopyResetShareFolder(type, szDest, szDest) > 0) return true;
        QLIBC_LOG(LOG_ERR, "Failed to reset share folder: %s", szDest);
        return RaisePluginError();
    }

    // A staged directory renamed back to the share's path with its side files.
    static bool MoveBack(const char *szMoved, const char *szPath) {
        if (drav::share::RenamePath(szMoved, szPath) != drav::share::DirOpen::kDone) {
            QLIBC_LOG(LOG_ERR, "The data of %s stays at %s, errno=%m", szPath, szMoved);
            return false;
        }
        (void)DRAVEARename(szMoved, szPath, -1, nullptr);
        return true;
    }

    // The configuration could not be written: the deleted shares are put back
    // into the cache and their data back in place, since smb.conf still names
    // them.
    void GiveBack() {
        for (int i = 0; i < count_; ++i)
            if (Item(i) == 0 && drav::sharedb::Put(pDB_, nullptr, shares_[i]) != 0)
                QLIBC_LOG(LOG_ERR, "Failed to restore the share: %s", shares_[i]->szName);
        for (const Moved &m : moves_) (void)MoveBack(m.staged.c_str(), m.path.c_str());
        moves_.clear();
    }

    // The staged directories removed in the background by a child of init
    // that nobody waits for, through the descriptors of their walked staging
    // folders, so that nothing swapped into the 0777 "@tmp" meanwhile leads the
    // removal elsewhere; only this file system's data (a mount that stayed
    // below a directory moved away is left whole by RemoveTree).
    bool StartRemoval() {
        if (moves_.empty()) return true;
        std::vector<qlibc::dirs::Place> staged(moves_.size());
        for (size_t i = 0; i < moves_.size(); ++i)
            if (!qlibc::dirs::OpenParent(moves_[i].staged, &staged[i])) return RemovalNotStarted();
        qlibc::proc::ChildPlan plan;
        plan.noWait = true;
        qlibc::proc::Child removal;
        if (removal.Call(
                [&] {
                    bool all = true;
                    for (const qlibc::dirs::Place &place : staged)
                        all = qlibc::dirs::RemoveTree(place.dir.Get(), place.name.c_str()) && all;
                    return all ? 0 : 1;
                },
                plan))
            return true;
        return RemovalNotStarted();
    }

    bool RemovalNotStarted() {
        int err = errno;
        QLIBC_LOG(LOG_ERR, "Remove shares failed. errno=%d/%m", err);
        QLIBC_ERR(DRAV_E_SHARE_NOT_REMOVED);
        return RaisePluginError();
    }

    void Post(int result) {
        const qlibc::SavedErr saved;
        ctx_->result = result;
        if (ShareDeletePluginRun(QLIBPLUGIN_ACTION_POST, ctx_.get()) != 0)
            QLIBC_LOG(LOG_ERR, "Fail to execute share plugin (POST)");
        if (QLIBPluginExit(&ctx_->plugin) != 0)
            QLIBC_LOG(LOG_ERR, "Fail to do plugin exit" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        ctx_.reset();
        saved.Restore();
    }

    void CloseAndUnlock() {
        if (pDB_ != nullptr) DRAVShareDBClose(pDB_);
        pDB_ = nullptr;
        if (lock_ && lock_->Release() != 0) QLIBC_ERR(QLIBC_E_UNLOCK);
        lock_.reset();
    }

    struct Moved {
        std::string staged, path;
    };

    const char **names_;
    int count_, cleanData_;
    QLIBMRESULT **ppMResult_;
    drav::sharedel::DbDeleteFn dbDelete_;
    std::vector<DRAVSHARE *> shares_;
    std::unique_ptr<DRAV_SHARE_DELETE_PLUGIN_CTX> ctx_;
    std::vector<Moved> moves_;
    bool supportNFS_ = false, mapExists_ = false;
    bool resetSD_ = false, resetUSB_ = false;
    char sdDest_[kNameMax] = {}, usbDest_[kNameMax] = {};
    DRAV_SHARE_DB *pDB_ = nullptr;
    // The Samba-configuration lock, taken exclusively for the change.
    std::optional<qlibc::NamedLock> lock_;
};

}  // namespace

namespace drav::sharedel {

int ShareDeleteWith(const char **pszNames, int count, int cleanData, QLIBMRESULT **ppMResult,
                    DbDeleteFn dbDelete) {
    if (pszNames == nullptr || count < 0 || ppMResult == nullptr || *ppMResult == nullptr ||
        dbDelete == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (count == 0) return 0;
    return Deletion(pszNames, count, cleanData, ppMResult, dbDelete).Run();
}

}  // namespace drav::sharedel

int DRAVShareDelete(const char **pszNames, int count, int cleanData, QLIBMRESULT **ppMResult) {
    return drav::sharedel::ShareDeleteWith(pszNames, count, cleanData, ppMResult,
                                           DRAVShareDBDelete);
}
