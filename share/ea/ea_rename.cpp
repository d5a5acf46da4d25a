#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "drav_storage.h"
#include "share/ea/ea_ops_internal.h"

namespace {

using drav::ea::kPathMax;

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Moves one side file (type 1 with a stream) or the directory form (type 0).
// An "@eaDir" that is a link counts as none: nothing is moved out of it or
// through it.
int EAStreamRename(int type, const char *szOld, const char *szNew, const char *szStream) {
    char from[kPathMax], to[kPathMax];
    if (type == DRAV_EA_PATH_DIR) {
        if (DRAVEADirPathGet(type, szOld, from, sizeof(from)) != 0 ||
            DRAVEADirPathGet(type, szNew, to, sizeof(to)) != 0)
            return -1;
    } else if (type == DRAV_EA_PATH_FILE && szStream != nullptr) {
        int upgraded = DRAVEAUpgrade(szOld, szStream);
        if (upgraded == 2) return 0;
        if (upgraded == -1) return -1;
        if (DRAVEAPathGet(type, szOld, szStream, from, sizeof(from)) != 0 ||
            DRAVEAPathGet(type, szNew, szStream, to, sizeof(to)) != 0)
            return -1;
    } else {
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    struct stat oldSt;
    if (drav::ea::IsLink(drav::ea::EADirOf(from).c_str()) || lstat(from, &oldSt) != 0) return 0;
    if (type == DRAV_EA_PATH_DIR && !S_ISDIR(oldSt.st_mode)) return 0;
    std::string toEADir = drav::ea::EADirOf(to);
    if (drav::ea::IsLink(toEADir.c_str()) && unlink(toEADir.c_str()) != 0)
        return QLIBC_FAIL(QLIBC_E_RENAME);
    struct stat newSt;
    bool exists = lstat(to, &newSt) == 0;
    if (exists && type == DRAV_EA_PATH_DIR) {
        // The same directory: a change of letter case on a caseless volume.
        if (!SameFile(oldSt, newSt) && DRAVEARemoveByType(DRAV_EA_PATH_DIR, szNew) != 0) return -1;
    } else {
        std::string parent(to);
        size_t slash = parent.rfind('/');
        if (slash == std::string::npos) return -1;
        parent.resize(slash);
        if (DRAVEAMkdir(0, parent.c_str()) != 0) return -1;
    }
    if (rename(from, to) != 0) {
        if (errno != EXDEV) return QLIBC_FAIL(QLIBC_E_RENAME);
        if (QLIBCExec("/bin/mv", from, to, nullptr, nullptr) != 0)
            return QLIBC_FAIL(QLIBC_E_RENAME);
    }
    (void)DRAVEADirRemoveIfEmpty(from);
    return 0;
}

}  // namespace

int DRAVEARename(const char *szOldPath, const char *szNewPath, int fsType,
                 const DRAV_EA_INDEX_OPT *pOpt) {
    if (szOldPath == nullptr || szNewPath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (fsType == -1) {
        fsType = DRAVGetFSType(szNewPath, 1);
        if (fsType < 0) {
            QLIBC_LOG(LOG_ERR, "Fail to detect FileSystem type. Need ABSOLUTE PATH.");
            return -1;
        }
    }
    if (drav::ea::IsAppleDoubleKind(fsType)) {
        // Nothing of this branch reaches the caller: a side file that cannot
        // follow stays under its old name.
        char from[kPathMax], to[kPathMax];
        struct stat oldSt, newSt;
        if (DRAVEAADPathGet(szOldPath, from, sizeof(from)) == 0 && lstat(from, &oldSt) == 0 &&
            DRAVEAADPathGet(szNewPath, to, sizeof(to)) == 0 &&
            (lstat(to, &newSt) != 0 || SameFile(oldSt, newSt) || unlink(to) == 0) &&
            rename(from, to) == 0)
            (void)EAStreamRename(DRAV_EA_PATH_DIR, szOldPath, szNewPath, nullptr);
        drav::ea::NotifyIndex(pOpt, szNewPath, szOldPath, 4, 4);
        return 0;
    }
    int result = EAStreamRename(DRAV_EA_PATH_FILE, szOldPath, szNewPath, DRAV_EA_RESOURCE);
    result += EAStreamRename(DRAV_EA_PATH_FILE, szOldPath, szNewPath, DRAV_EA_STREAM_NAME);
    result += EAStreamRename(DRAV_EA_PATH_DIR, szOldPath, szNewPath, nullptr);
    drav::ea::NotifyIndex(pOpt, szNewPath, szOldPath, 4, 4);
    (void)DRAVEAArchiveBitSet(szNewPath);
    return result;
}
