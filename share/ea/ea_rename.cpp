#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/cxx/paths.h"
#include "core/cxx/dirs.h"
#include "drav_storage.h"
#include "share/ea/ea_internal.h"

namespace {

using drav::ea::kPathMax;

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A side file (or the directory form) moved where rename cannot take it, as
// mv does: copied with its mode, owner and times, then the source removed;
// the form holds plain files, the only entries carried. All through the
// walked descriptors; a form whose listing failed part way stays whole.
bool MoveAcross(const qlibc::dirs::Place &fromPlace, const struct stat &st, int toDir,
                const std::string &toName) {
    if (!S_ISDIR(st.st_mode)) {
        return qlibc::dirs::CopyFileAt(fromPlace.dir.Get(), fromPlace.name.c_str(), toDir,
                                       toName.c_str(), {.all = true}) &&
               unlinkat(fromPlace.dir.Get(), fromPlace.name.c_str(), 0) == 0;
    }
    const qlibc::dirs::Make make{.mode = static_cast<mode_t>(st.st_mode & 07777)};
    qlibc::Fd src(qlibc::dirs::OpenEntry(fromPlace.dir.Get(), fromPlace.name.c_str()));
    qlibc::Fd dst(qlibc::dirs::OpenEntry(toDir, toName.c_str(), &make));
    if (!src.Ok() || !dst.Ok()) return false;
    const auto copy = [&dst](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *pFirst) {
        if (!qlibc::dirs::CopyFileAt(m.dir, m.name, dst.Get(), m.name, {.all = true}))
            pFirst->Note(errno);
        return false;
    };
    return qlibc::dirs::EachEntryIn(src.Get(), copy) &&
           qlibc::dirs::RemoveTree(fromPlace.dir.Get(), fromPlace.name.c_str());
}

// Moves one side file (type 1 with a stream) or the directory form (type 0).
// An "@eaDir" that is a link counts as none: nothing is moved out of it or
// through it. Both ends are reached through descriptors that follow no link.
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
    qlibc::dirs::Place oldPlace;
    struct stat oldSt;
    if (!qlibc::dirs::PlaceOf(from, &oldPlace) ||
        fstatat(oldPlace.dir.Get(), oldPlace.name.c_str(), &oldSt, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    if (type == DRAV_EA_PATH_DIR && !S_ISDIR(oldSt.st_mode)) return 0;
    const std::string path(drav::ea::WithoutSlash(to));
    const qlibc::PathCut cut = qlibc::CutLast(path);
    if (cut.parent.empty()) return -1;
    // A side file is always inside an "@eaDir", never right below "/".
    if (cut.parent == "/") return QLIBC_FAIL(DRAV_E_MKDIR);
    const std::string parent(cut.parent), toName(cut.name);
    // The destination's "@eaDir" made as needed (a link there replaced).
    qlibc::Fd toDir;
    if (drav::ea::MakeEADir(false, parent.c_str(), &toDir) != 0) return -1;
    struct stat newSt;
    if (type == DRAV_EA_PATH_DIR &&
        fstatat(toDir.Get(), toName.c_str(), &newSt, AT_SYMLINK_NOFOLLOW) == 0 &&
        !SameFile(oldSt, newSt)) {
        // Not the same directory (a change of letter case on a caseless volume).
        if (DRAVEARemoveByType(DRAV_EA_PATH_DIR, szNew) != 0) return -1;
    }
    if (renameat(oldPlace.dir.Get(), oldPlace.name.c_str(), toDir.Get(), toName.c_str()) != 0) {
        if (errno != EXDEV || !MoveAcross(oldPlace, oldSt, toDir.Get(), toName))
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
        qlibc::dirs::Place fromPlace, toPlace;
        if (DRAVEAADPathGet(szOldPath, from, sizeof(from)) == 0 &&
            qlibc::dirs::PlaceOf(from, &fromPlace) &&
            fstatat(fromPlace.dir.Get(), fromPlace.name.c_str(), &oldSt, AT_SYMLINK_NOFOLLOW) ==
                0 &&
            DRAVEAADPathGet(szNewPath, to, sizeof(to)) == 0 && qlibc::dirs::PlaceOf(to, &toPlace) &&
            (fstatat(toPlace.dir.Get(), toPlace.name.c_str(), &newSt, AT_SYMLINK_NOFOLLOW) != 0 ||
             SameFile(oldSt, newSt) || unlinkat(toPlace.dir.Get(), toPlace.name.c_str(), 0) == 0) &&
            renameat(fromPlace.dir.Get(), fromPlace.name.c_str(), toPlace.dir.Get(),
                     toPlace.name.c_str()) == 0)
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
