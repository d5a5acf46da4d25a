#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "drav_share.h"
#include "service/svcshare/svcshare_internal.h"
#include "share/reloc/reloc_internal.h"
#include "share/share/share_internal.h"

namespace {

using namespace drav::svcshare;

// A staged copy or folder gone, through the guarded removal for directories:
// false when something is still there.
bool Cleared(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return true;
    if (S_ISDIR(st.st_mode))
        (void)SHAREIRemoveDir(path.c_str(), 0);
    else
        (void)unlink(path.c_str());
    return lstat(path.c_str(), &st) != 0;
}

// A database folder copied into the new volume's "@tmp", renamed into place,
// and removed from the old volume once the copy is on its disk; a read-only old
// volume keeps its copy.
bool MoveDatabase(const std::string &oldPath, const std::string &newPath) {
    DRAV_VOLUME_PATH vol;
    if (DRAVVolumePathParse(newPath.c_str(), &vol) != 0) {
        QLIBC_LOG(LOG_ERR, "Get Volume number failed.");
        return false;
    }
    const std::string tmpDir = std::string(vol.szVolPath) + "/@tmp";
    // Only a real directory: a link in its place would take the copy elsewhere.
    const qlibc::dirs::Make make{.mode = 0777};
    qlibc::Fd tmp;
    const drav::share::DirOpen made = drav::share::OpenShareDir(tmpDir.c_str(), &make, &tmp);
    if (made != drav::share::DirOpen::kDone) {
        if (made != drav::share::DirOpen::kRefused)
            QLIBC_LOG(LOG_ERR, "mkdir tmp dir failed [%s], %m", tmpDir.c_str());
        return false;
    }
    const std::string staged = tmpDir + "/" + drav::reloc::NamePart(newPath.c_str());
    bool ok = false;
    if (!Cleared(staged)) {
        QLIBC_LOG(LOG_ERR, "Execute [rm -rf %s] failed, %m" QLIBC_ERR_STATE_FMT, staged.c_str(),
                  QLIBC_ERR_STATE_ARGS);
    } else if (QLIBCExec("/bin/cp", "-a", oldPath.c_str(), staged.c_str(), nullptr) != 0) {
        QLIBC_LOG(LOG_ERR, "Execute [cp -a %s %s] failed, %m" QLIBC_ERR_STATE_FMT, oldPath.c_str(),
                  staged.c_str(), QLIBC_ERR_STATE_ARGS);
    } else if (const drav::share::DirOpen moved =
                   drav::share::RenamePath(staged.c_str(), newPath.c_str());
               moved != drav::share::DirOpen::kDone) {
        if (moved != drav::share::DirOpen::kRefused)
            QLIBC_LOG(LOG_ERR, "Rename from %s to %s failed, %m", staged.c_str(), newPath.c_str());
    } else {
        // The copy on its disk before the old data goes.
        drav::reloc::SyncFileSystemOf(newPath.c_str());
        ok = DRAVVolumeIsWritable(oldPath.c_str()) != 1 || Cleared(oldPath);
        if (!ok)
            QLIBC_LOG(LOG_ERR, "Execute [rm -rf %s] failed, %m" QLIBC_ERR_STATE_FMT,
                      oldPath.c_str(), QLIBC_ERR_STATE_ARGS);
    }
    struct stat st;
    if (lstat(staged.c_str(), &st) == 0 && S_ISREG(st.st_mode)) (void)unlink(staged.c_str());
    if (!ok)
        QLIBC_LOG(LOG_ERR, "change database volume from %s to %s failed.", oldPath.c_str(),
                  newPath.c_str());
    return ok;
}

}  // namespace

int DRAVServiceVolumeChange(DRAV_SERVICE_INFO *pServ, const char *szNewVolume) {
    if (!QLIBC_CHECK_ARG(pServ != nullptr, "((void *)0) != pServ") ||
        !QLIBC_CHECK_ARG(szNewVolume != nullptr, "((void *)0) != szNewVolume") ||
        !QLIBC_CHECK_ARG(*szNewVolume != '\0', "0 != *szNewVolume"))
        return -1;
    if (pServ->shareType == 1) return 0;  // shared folders move with the share code
    if (pServ->shareType != 0 && pServ->shareType != 2) return QLIBC_FAIL(QLIBC_E_PARAM);
    const bool database = pServ->shareType == 2;
    const std::string oldVolume = pServ->volumePath, newVolume = szNewVolume;
    // Nothing to move onto the volume it is on: a move onto itself would clear
    // its own source.
    if (oldVolume == newVolume) return 0;
    const std::string folder = database ? std::string(pServ->name) : "@" + std::string(pServ->name);
    if (database) {
        const std::string dbDir = newVolume + "/" + kDatabaseDir;
        if (FolderMake(dbDir.c_str(), kFolderMake) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to prepare dir [%s] " QLIBC_ERR_STATE_FMT, dbDir.c_str(),
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
    }
    const std::string sub = database ? std::string(kDatabaseDir) + "/" : "";
    // Without a place of its own the service has no data to move.
    const std::string oldPath = oldVolume.empty() ? "" : oldVolume + "/" + sub + folder;
    const std::string newPath = newVolume + "/" + sub + folder;
    if (oldPath.size() >= kPathRoom || newPath.size() >= kPathRoom)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (!oldPath.empty()) {
        const int tooBig = CheckTargetFolderSize(folder.c_str(), database ? kDatabaseDir : nullptr,
                                                 oldVolume.c_str(), newVolume.c_str());
        if (tooBig != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get check free space. [Volume %s] ", newVolume.c_str());
            return QLIBC_FAIL(kErrNoSpace);
        }
    }
    DRAV_VOLUME_ID id;
    if (DRAVVolumeTypeGet(newVolume.c_str(), &id) != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to check volume type: newpath = %s " QLIBC_ERR_STATE_FMT,
                  newPath.c_str(), QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (oldPath.empty() || access(oldPath.c_str(), F_OK) != 0)
        return FolderMake(newPath.c_str(), kDataMake) == 0 ? 0 : -1;
    if (id.kind == DRAV_VOLUME_USB || id.kind == DRAV_VOLUME_ESATA)
        return DRAVCopyDirToExternal(oldPath.c_str(), newPath.c_str(), 0, nullptr) < 0 ? -1 : 0;
    if (!database)
        return DRAVShareMove(oldPath.c_str(), newPath.c_str(), DRAV_SHARE_MOVE_ALL, nullptr) < 0
                   ? -1
                   : 0;
    return MoveDatabase(oldPath, newPath) ? 0 : -1;
}
