#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/cxx/fs.h"
#include "drav_share.h"
#include "service/svcshare/svcshare_internal.h"
#include "share/reloc/reloc_internal.h"
#include "share/share/share_internal.h"

namespace {

using namespace drav::svcshare;

// A folder or file gone through the walk, never through a link (a link at
// the path goes as the entry it is): false when something is still there.
bool Cleared(const std::string &path) {
    qlibc::dirs::Place place;
    qlibc::dirs::Kind kind = qlibc::dirs::Kind::kMissing;
    if (drav::share::PlaceOrRefuse(path.c_str(), &place, &kind) != drav::share::DirOpen::kDone)
        return false;
    if (kind == qlibc::dirs::Kind::kMissing) return true;
    if (kind == qlibc::dirs::Kind::kDir) {
        (void)SHAREIRemoveDir(path.c_str(), 0);
    } else {
        (void)qlibc::dirs::RemoveTree(place.dir.Get(), place.name.c_str());
    }
    return qlibc::dirs::KindAt(place.dir.Get(), place.name.c_str()) == qlibc::dirs::Kind::kMissing;
}

// The staging folder of one move in the volume's "@tmp" (mode 0777, where
// anyone can plant): what an earlier run left under the name is removed, then
// a folder of root's own is made and entered. The copy goes only into it,
// through its descriptor, so a link swapped into "@tmp" leads nowhere.
bool OpenStaging(int tmp, const std::string &name, qlibc::Fd *pDir) {
    (void)qlibc::dirs::RemoveTree(tmp, name.c_str());
    if (mkdirat(tmp, name.c_str(), 0700) != 0) return false;
    *pDir = qlibc::dirs::OpenEntry(tmp, name.c_str());
    struct stat st;
    // Another account could have put a folder of its own in place of the new one.
    return pDir->Ok() && fstat(pDir->Get(), &st) == 0 && st.st_uid == geteuid() &&
           (st.st_mode & 0077) == 0;
}

// A database folder copied into a staging folder of the new volume's "@tmp",
// renamed into place, and removed from the old volume once the copy is on its
// disk; a read-only old volume keeps its copy.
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
    const std::string name = drav::reloc::NamePart(newPath.c_str());
    const std::string stagingName = "." + name + ".moving";
    const std::string staged = tmpDir + "/" + stagingName + "/" + name;
    qlibc::Fd staging;
    qlibc::dirs::Place from, to;
    bool ok = false;
    if (!OpenStaging(tmp.Get(), stagingName, &staging)) {
        QLIBC_LOG(LOG_ERR, "Failed to prepare the staging folder in %s, %m", tmpDir.c_str());
    } else if (drav::share::PlaceOrRefuse(oldPath.c_str(), &from) != drav::share::DirOpen::kDone ||
               !qlibc::dirs::CopyTreeAt(from.dir.Get(), from.name.c_str(), staging.Get(),
                                        name.c_str())) {
        QLIBC_LOG(LOG_ERR, "Execute [cp -a %s %s] failed, %m", oldPath.c_str(), staged.c_str());
    } else if (const drav::share::DirOpen placed = drav::share::PlaceOrRefuse(newPath.c_str(), &to);
               placed != drav::share::DirOpen::kDone) {
        if (placed != drav::share::DirOpen::kRefused)
            QLIBC_LOG(LOG_ERR, "Failed to enter the folder of %s, %m", newPath.c_str());
    } else if (renameat(staging.Get(), name.c_str(), to.dir.Get(), to.name.c_str()) != 0) {
        QLIBC_LOG(LOG_ERR, "Rename from %s to %s failed, %m", staged.c_str(), newPath.c_str());
    } else {
        // The copy on its disk before the old data goes.
        drav::reloc::SyncFileSystemOf(newPath.c_str());
        ok = DRAVVolumeIsWritable(oldPath.c_str()) != 1 || Cleared(oldPath);
        if (!ok)
            QLIBC_LOG(LOG_ERR, "Execute [rm -rf %s] failed, %m" QLIBC_ERR_STATE_FMT,
                      oldPath.c_str(), QLIBC_ERR_STATE_ARGS);
    }
    (void)qlibc::dirs::RemoveTree(tmp.Get(), stagingName.c_str());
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
            return QLIBC_FAIL(drav::service::kErrNoSpace);
        }
    }
    DRAV_VOLUME_ID id;
    if (DRAVVolumeTypeGet(newVolume.c_str(), &id) != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to check volume type: newpath = %s " QLIBC_ERR_STATE_FMT,
                  newPath.c_str(), QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    if (oldPath.empty() || !qlibc::Exists(oldPath.c_str()))
        return FolderMake(newPath.c_str(), kDataMake) == 0 ? 0 : -1;
    if (id.kind == DRAV_VOLUME_USB || id.kind == DRAV_VOLUME_ESATA)
        return DRAVCopyDirToExternal(oldPath.c_str(), newPath.c_str(), 0, nullptr) < 0 ? -1 : 0;
    if (!database)
        return DRAVShareMove(oldPath.c_str(), newPath.c_str(), DRAV_SHARE_MOVE_ALL, nullptr) < 0
                   ? -1
                   : 0;
    return MoveDatabase(oldPath, newPath) ? 0 : -1;
}
