#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/cxx/owners.h"
#include "drav_storage.h"
#include "share/ea/ea_ops_internal.h"

namespace {

using drav::ea::DirPart;
using drav::ea::kPathMax;
using drav::ea::LastPart;

// Unlinks every entry of the directory form name under the "@eaDir" open as
// eaFd, then the directory itself; a link there is unlinked, never entered.
int RemoveDirForm(int eaFd, const char *szName, const std::string &shown) {
    struct stat st;
    if (fstatat(eaFd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) {
        if (unlinkat(eaFd, szName, 0) != 0) return QLIBC_FAIL(DRAV_E_SHARE_NOT_REMOVED);
        return 0;
    }
    qlibc::Fd fd(drav::ea::OpenDirNoFollow(szName, eaFd));
    if (!fd.Ok()) {
        QLIBC_ERR(QLIBC_E_OPEN);
        return 0;
    }
    qlibc::DirPtr dir(qlibc::dirs::Listing(&fd));
    if (dir == nullptr) {
        QLIBC_ERR(QLIBC_E_OPEN);
        return 0;
    }
    while (struct dirent *e = readdir(dir.get())) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (unlinkat(dirfd(dir.get()), e->d_name, 0) != 0) {
            QLIBC_LOG(LOG_ERR, "Fail to remove %s. %m", (shown + "/" + e->d_name).c_str());
            return -1;
        }
    }
    dir.reset();
    if (unlinkat(eaFd, szName, AT_REMOVEDIR) != 0) return QLIBC_FAIL(DRAV_E_SHARE_NOT_REMOVED);
    return 0;
}

// Unlinks one stream of the file form under the "@eaDir" open as eaFd.
bool RemoveStream(int eaFd, const char *szPath, const char *szStream) {
    char stream[kPathMax];
    if (DRAVEAPathGet(DRAV_EA_PATH_FILE, szPath, szStream, stream, sizeof(stream)) != 0)
        return false;
    std::string name(LastPart(stream));
    return unlinkat(eaFd, name.c_str(), 0) == 0 || errno == ENOENT || errno == ENOTDIR;
}

}  // namespace

int DRAVEADirRemoveIfEmpty(const char *szPath) {
    if (szPath == nullptr || strlen(szPath) >= kPathMax) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string eaDir = drav::ea::EADirOf(szPath);
    if (eaDir.empty()) return -1;
    // Read and removed through the walk's descriptors; a link as the "@eaDir"
    // goes itself, one on the way to it leads nowhere.
    drav::ea::Entry holder;
    bool linked = false;
    qlibc::Fd fd(drav::ea::OpenEADirOf(szPath, &holder, &linked));
    if (linked) return unlinkat(holder.dir.Get(), holder.name.c_str(), 0) == 0 ? 0 : -1;
    if (!fd.Ok()) {
        if (errno == ENOENT) return 0;
        QLIBC_LOG(LOG_ERR, "Failed to opendir %s, reason=%m.\n", eaDir.c_str());
        return -1;
    }
    qlibc::DirPtr dir(qlibc::dirs::Listing(&fd));
    if (dir == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to opendir %s, reason=%m.\n", eaDir.c_str());
        return -1;
    }
    bool cover = false;
    while (struct dirent *e = readdir(dir.get())) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        if (strcmp(e->d_name, ".cover") != 0 ||
            fstatat(dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            return -1;
        cover = true;
    }
    if (cover) (void)unlinkat(dirfd(dir.get()), ".cover", 0);
    dir.reset();
    return unlinkat(holder.dir.Get(), holder.name.c_str(), AT_REMOVEDIR) == 0 ? 0 : -1;
}

int DRAVEARemoveByType(int type, const char *szPath) {
    if (type != DRAV_EA_PATH_DIR && type != DRAV_EA_PATH_FILE) return 0;
    char form[kPathMax];
    if (DRAVEADirPathGet(type, szPath, form, sizeof(form)) != 0) return -1;
    // The "@eaDir" itself: a link there counts as none and goes.
    drav::ea::Entry holder;
    bool linked = false;
    int fd = drav::ea::OpenEADirOf(form, &holder, &linked);
    if (linked) return unlinkat(holder.dir.Get(), holder.name.c_str(), 0) == 0 ? 0 : -1;
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : QLIBC_FAIL(QLIBC_E_OPEN);
    qlibc::Fd eaFd(fd);
    if (type == DRAV_EA_PATH_DIR) {
        std::string name(LastPart(drav::ea::WithoutSlash(form)));
        if (RemoveDirForm(eaFd.Get(), name.c_str(), form) != 0) return -1;
        (void)DRAVEADirRemoveIfEmpty(form);
        return 0;
    }
    bool ok = RemoveStream(eaFd.Get(), szPath, DRAV_EA_RESOURCE);
    if (!drav::ea::g_keepStream) ok = RemoveStream(eaFd.Get(), szPath, DRAV_EA_STREAM_NAME) && ok;
    if (!ok) return QLIBC_FAIL(DRAV_E_SHARE_NOT_REMOVED);
    (void)DRAVEADirRemoveIfEmpty(form);
    return 0;
}

int DRAVEARemove(const char *szPath, int fsType, const DRAV_EA_INDEX_OPT *pOpt) {
    if (szPath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (fsType == -1) {
        std::string dir(DirPart(szPath));
        if (dir.size() > 1) dir.pop_back();
        if (dir.empty()) {
            char cwd[kPathMax];
            if (access(szPath, F_OK) == 0) {
                dir = szPath;
            } else if (getcwd(cwd, sizeof(cwd)) == nullptr) {
                QLIBC_LOG(LOG_ERR, "Fail to getcwd. %m");
                return -1;
            } else {
                dir = cwd;
            }
        }
        fsType = DRAVGetFSType(dir.c_str(), 1);
        if (fsType < 0) return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    int result = 0;
    if (drav::ea::IsAppleDoubleKind(fsType)) {
        char ad[kPathMax];
        if (DRAVEAADPathGet(szPath, ad, sizeof(ad)) != 0) {
            return QLIBCErrGet() == DRAV_E_EA_NAMELEN ? 0 : -1;
        }
        if (drav::ea::UnlinkEntry(ad) != 0 && errno != ENOENT) {
            QLIBC_ERR(DRAV_E_SHARE_NOT_REMOVED);
            result = -1;
        } else {
            (void)DRAVEARemoveByType(DRAV_EA_PATH_DIR, szPath);
        }
        drav::ea::NotifyIndex(pOpt, szPath, nullptr, 7, 6);
        return result;
    }
    if (fsType == drav::ea::kHfsPlus) {
        drav::ea::NotifyIndex(pOpt, szPath, nullptr, 7, 6);
        return 0;
    }
    int dirForm = DRAVEARemoveByType(DRAV_EA_PATH_DIR, szPath);
    int fileForm = DRAVEARemoveByType(DRAV_EA_PATH_FILE, szPath);
    result = dirForm == 0 && fileForm == 0 ? 0 : -1;
    drav::ea::NotifyIndex(pOpt, szPath, nullptr, 7, 6);
    (void)DRAVEAArchiveBitSet(szPath);
    return result;
}

int DRAVEARemoveExceptStream(const char *szPath, int fsType) {
    drav::ea::g_keepStream = true;
    int result = DRAVEARemove(szPath, fsType, nullptr);
    drav::ea::g_keepStream = false;
    return result;
}
