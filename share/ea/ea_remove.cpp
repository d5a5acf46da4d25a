/*
 * Removes the side files kept for a path: the directory form and the file form's streams under an
 * "@eaDir", or the AppleDouble file on file systems of that kind. DRAVEARemove picks the case from
 * the file system type and notifies the index afterwards; DRAVEARemoveByType opens the "@eaDir"
 * and deletes relative to that descriptor. After a successful removal it tries
 * DRAVEADirRemoveIfEmpty and ignores a refusal, since other files may still have entries there. A
 * side file that is already missing counts as removed.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/cxx/fs.h"
#include "core/cxx/owners.h"
#include "drav_storage.h"
#include "share/ea/ea_internal.h"

// While true, removing the file form leaves DRAV_EA_STREAM_NAME in place. It holds for the whole
// process, not for one path, so it must be false again before an ordinary removal runs.
bool drav::ea::g_keepStream = false;

namespace {

using drav::ea::DirPart;
using drav::ea::kPathMax;
using drav::ea::LastPart;

// Unlinks every entry of the directory form name under the "@eaDir" open as
// eaFd, then the directory itself; a link there is unlinked, never entered.
// A listing that fails part way leaves the form, as a failure.
int RemoveDirForm(int eaFd, const char *szName, const std::string &shown) {
    struct stat st;
    if (fstatat(eaFd, szName, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    if (!S_ISDIR(st.st_mode)) {
        if (unlinkat(eaFd, szName, 0) != 0) return QLIBC_FAIL(DRAV_E_SHARE_NOT_REMOVED);
        return 0;
    }
    qlibc::Fd fd(qlibc::dirs::OpenEntry(eaFd, szName));
    if (!fd.Ok()) {
        QLIBC_ERR(QLIBC_E_OPEN);
        return 0;
    }
    bool stayed = false;  // the first entry that stays ends the removal
    // The flag, not the return value, stops further unlinks: the lambda returns false either way,
    // and entries met after the first failure are passed over.
    const auto clear = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *pFirst) {
        if (!stayed && unlinkat(m.dir, m.name, 0) != 0) {
            QLIBC_LOG(LOG_ERR, "Fail to remove %s. %m", (shown + "/" + m.name).c_str());
            pFirst->Note(errno);
            stayed = true;
        }
        return false;
    };
    if (!qlibc::dirs::EachEntryIn(fd.Get(), clear)) {
        if (stayed) return -1;
        QLIBC_LOG(LOG_ERR, "Fail to read %s. %m", shown.c_str());
        return QLIBC_FAIL(DRAV_E_SHARE_NOT_REMOVED);
    }
    fd.Reset();
    if (unlinkat(eaFd, szName, AT_REMOVEDIR) != 0) return QLIBC_FAIL(DRAV_E_SHARE_NOT_REMOVED);
    return 0;
}

// Unlinks one stream of the file form under the "@eaDir" open as eaFd.
bool RemoveStream(int eaFd, const char *szPath, const char *szStream) {
    char stream[kPathMax];
    if (DRAVEAPathGet(DRAV_EA_PATH_FILE, szPath, szStream, stream, sizeof(stream)) != 0)
        return false;
    // Only the last part is used, because eaFd already stands for the directory: for "a.txt" and a
    // stream S it is "a.txt@S". Going through DRAVEAPathGet also gives names over 242 bytes their
    // cut form.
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
    qlibc::dirs::Place eaDirPlace;
    bool linked = false;
    qlibc::Fd fd(drav::ea::OpenEADirOf(szPath, &eaDirPlace, &linked));
    if (linked) return unlinkat(eaDirPlace.dir.Get(), eaDirPlace.name.c_str(), 0) == 0 ? 0 : -1;
    if (!fd.Ok()) {
        if (errno == ENOENT) return 0;
        QLIBC_LOG(LOG_ERR, "Failed to opendir %s, reason=%m.\n", eaDir.c_str());
        return -1;
    }
    bool cover = false, other = false;
    const auto look = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        struct stat st;
        // A ".cover" that is a link or a directory counts as another entry and keeps the "@eaDir".
        if (strcmp(m.name, ".cover") == 0 &&
            fstatat(m.dir, m.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            cover = true;
        else
            other = true;
        return false;
    };
    // A listing that fails part way may have hidden another entry: the
    // "@eaDir" stays.
    if (!qlibc::dirs::EachEntryIn(fd.Get(), look)) {
        QLIBC_LOG(LOG_ERR, "Failed to opendir %s, reason=%m.\n", eaDir.c_str());
        return -1;
    }
    if (other) return -1;
    // Done only once nothing else was listed, so a directory that stays in use keeps its cover. A
    // failure here shows in the AT_REMOVEDIR below, which also fails if an entry was added since
    // the listing.
    if (cover) (void)unlinkat(fd.Get(), ".cover", 0);
    fd.Reset();
    return unlinkat(eaDirPlace.dir.Get(), eaDirPlace.name.c_str(), AT_REMOVEDIR) == 0 ? 0 : -1;
}

int DRAVEARemoveByType(int type, const char *szPath) {
    if (type != DRAV_EA_PATH_DIR && type != DRAV_EA_PATH_FILE) return 0;
    char form[kPathMax];
    if (DRAVEADirPathGet(type, szPath, form, sizeof(form)) != 0) return -1;
    // The "@eaDir" itself: a link there counts as none and goes.
    qlibc::dirs::Place eaDirPlace;
    bool linked = false;
    int fd = drav::ea::OpenEADirOf(form, &eaDirPlace, &linked);
    if (linked) return unlinkat(eaDirPlace.dir.Get(), eaDirPlace.name.c_str(), 0) == 0 ? 0 : -1;
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? 0 : QLIBC_FAIL(QLIBC_E_OPEN);
    qlibc::Fd eaFd(fd);
    if (type == DRAV_EA_PATH_DIR) {
        // The slash has to go first: LastPart of a path ending in '/' is empty.
        std::string name(LastPart(drav::ea::WithoutSlash(form)));
        if (RemoveDirForm(eaFd.Get(), name.c_str(), form) != 0) return -1;
        (void)DRAVEADirRemoveIfEmpty(form);
        return 0;
    }
    bool ok = RemoveStream(eaFd.Get(), szPath, DRAV_EA_RESOURCE);
    // The call stands before "&& ok" so that this stream is tried even when the resource stream
    // could not be removed.
    if (!drav::ea::g_keepStream) ok = RemoveStream(eaFd.Get(), szPath, DRAV_EA_STREAM_NAME) && ok;
    if (!ok) return QLIBC_FAIL(DRAV_E_SHARE_NOT_REMOVED);
    (void)DRAVEADirRemoveIfEmpty(form);
    return 0;
}

int DRAVEARemove(const char *szPath, int fsType, const DRAV_EA_INDEX_OPT *pOpt) {
    if (szPath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (fsType == -1) {
        // The parent is asked, so szPath itself may be gone: "/v/a.txt" gives "/v", and "/a" keeps
        // "/". A bare name has no parent part and falls back to itself if it exists, else to the
        // working directory.
        std::string dir(DirPart(szPath));
        if (dir.size() > 1) dir.pop_back();
        if (dir.empty()) {
            char cwd[kPathMax];
            if (qlibc::Exists(szPath)) {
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
            // A name too long for a side file has none to remove, so this is success, returned
            // without notifying the index.
            return QLIBCErrGet() == DRAV_E_EA_NAMELEN ? 0 : -1;
        }
        if (drav::ea::UnlinkSideFile(ad) != 0 && errno != ENOENT) {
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
    // Both forms are tried whatever the first returns. If the first call already removed the whole
    // "@eaDir", the second finds none and returns 0.
    int dirForm = DRAVEARemoveByType(DRAV_EA_PATH_DIR, szPath);
    int fileForm = DRAVEARemoveByType(DRAV_EA_PATH_FILE, szPath);
    result = dirForm == 0 && fileForm == 0 ? 0 : -1;
    drav::ea::NotifyIndex(pOpt, szPath, nullptr, 7, 6);
    (void)DRAVEAArchiveBitSet(szPath);
    return result;
}

int DRAVEARemoveExceptStream(const char *szPath, int fsType) {
    // Affects the file form alone: the directory form still goes, and so does an AppleDouble file.
    // The null pOpt below means both indexes are notified.
    drav::ea::g_keepStream = true;
    int result = DRAVEARemove(szPath, fsType, nullptr);
    drav::ea::g_keepStream = false;
    return result;
}
