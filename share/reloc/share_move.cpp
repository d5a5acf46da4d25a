#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "core/cxx/paths.h"
#include "core/qlibc.h"
#include "share/copy/copy_internal.h"
#include "share/reloc/reloc_internal.h"
#include "share/share/share_internal.h"

namespace drav::reloc {

namespace {

// A NULL path or one outside the volumes: 0x0D00.
bool PathsGiven(const char *szOldPath, const char *szNewPath,
                std::source_location where = std::source_location::current()) {
    if (szOldPath == nullptr || szNewPath == nullptr) {
        qlibc::LogAt(where, LOG_ERR, "Parameters error.");
        qlibc::ErrAt(QLIBC_E_PARAM, where);
        return false;
    }
    if (!std::string_view(szOldPath).starts_with("/volume") ||
        !std::string_view(szNewPath).starts_with("/volume")) {
        qlibc::ErrAt(QLIBC_E_PARAM, where);
        return false;
    }
    return true;
}

// The database service's directory needs its parent ("@database") as a
// directory of mode 0700: true when the move is one, with *pDatabase set.
bool DatabaseParentReady(const char *szNewPath, bool *pDatabase) {
    *pDatabase = NamePart(szNewPath) == "mysql" && strstr(szNewPath, "@database") != nullptr;
    if (!*pDatabase) return true;
    const std::string parent(qlibc::CutLast(szNewPath).parent);
    const qlibc::dirs::Make make{.mode = 0700, .replaceFile = true};
    qlibc::Fd dir;
    const drav::share::DirOpen r = drav::share::OpenShareDir(parent.c_str(), &make, &dir);
    if (r == drav::share::DirOpen::kDone) return true;
    if (r == drav::share::DirOpen::kRefused) return false;
    QLIBC_ERR(errno == ENOSPC ? QLIBC_E_NOSPACE : DRAV_E_MKDIR);
    QLIBC_LOG(LOG_ERR, "Failed to mkdir : %s , reason=%m", parent.c_str());
    QLIBC_LOG(LOG_ERR, "Failed to clean share at path : %s, draverr=[0x%04X]", parent.c_str(),
              QLIBCErrGet());
    QLIBC_ERR(DRAV_E_SHARE_NOT_REMOVED);
    return false;
}

}  // namespace

int MoveToTmp(const char *szOldPath, const char *szNewPath, DRAV_COPY_OPTION *pOpt) {
    std::string dir, staged;
    drav::copy::Taken taken;
    if (!PathsGiven(szOldPath, szNewPath) || !StagedPaths(szNewPath, &dir, &staged) ||
        !VolumeWritable(szNewPath) || !StageCopy(szOldPath, dir, staged, CopyWithAcl(pOpt), &taken))
        return -1;
    KeepStaged(staged, std::move(taken));
    return 0;
}

int MoveFromTmp(const char *szOldPath, const char *szNewPath, DRAV_COPY_OPTION *pOpt,
                bool *pPlaced) {
    std::string dir, staged;
    if (!PathsGiven(szOldPath, szNewPath) || !StagedPaths(szNewPath, &dir, &staged) ||
        !Cleaned(szNewPath))
        return -1;
    bool database = false;
    if (!DatabaseParentReady(szNewPath, &database)) return -1;
    // Into place and given its mode only through a path without links.
    const drav::share::DirOpen moved = drav::share::RenamePath(staged.c_str(), szNewPath);
    if (moved != drav::share::DirOpen::kDone) {
        if (moved == drav::share::DirOpen::kFailed)
            QLIBC_LOG(LOG_ERR,
                      "Failed to change share to other volume:%s, szDestPath:%s, errno=%d/%m",
                      staged.c_str(), szNewPath, errno);
        // Kept: the caller may already have given up the old data.
        QLIBC_LOG(LOG_ERR, "The staged copy stays at %s", staged.c_str());
        return moved == drav::share::DirOpen::kFailed ? QLIBC_FAIL(DRAV_E_MOVE_RENAME) : -1;
    }
    if (pPlaced != nullptr) *pPlaced = true;
    // What this process's copy took: a staged copy made elsewhere brings
    // nothing, and its source goes only as far as it is copied again.
    drav::copy::Taken taken = TakeStaged(staged);
    if (DRAVEARename(staged.c_str(), szNewPath, -1, nullptr) != 0) return -1;
    // The side-file folder the staged copy leaves behind in "@tmp".
    (void)DRAVEADirRemoveIfEmpty((dir + "/@eaDir").c_str());
    qlibc::Fd movedDir;
    const bool opened =
        drav::share::OpenShareDir(szNewPath, nullptr, &movedDir) == drav::share::DirOpen::kDone;
    if (opened) (void)fchmod(movedDir.Get(), database ? 0700 : 0777);
    if (!database) {
        // Both directories as walked without links: the tool gets their descriptors.
        const qlibc::Fd oldDir(qlibc::dirs::OpenPath(szOldPath));
        DRAV_COPY_OPTION acl{};
        acl.copyAcl = 1;
        if (opened && oldDir.Ok())
            drav::copy::CopyAcl(acl, oldDir.Get(), movedDir.Get(), szOldPath, szNewPath);
        else
            QLIBC_LOG(LOG_ERR, "Failed to copy ACL from [%s] to [%s]", szOldPath, szNewPath);
    }
    QLIBC_LOG(LOG_DEBUG, "[%s][%s]", szOldPath, szNewPath);
    if (strcmp(szOldPath, szNewPath) == 0) return 0;
    // The moved data on its disk before the old data goes.
    SyncFileSystemOf(szNewPath);
    if (GiveUpSource(szOldPath, szNewPath, std::move(taken), pOpt)) return 0;
    QLIBC_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type=[0]", szOldPath);
    return -1;
}

int TmpClean(const char *szNewPath) {
    if (szNewPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "Parameters error.");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    std::string dir, staged;
    if (!StagedPaths(szNewPath, &dir, &staged)) return -1;
    ForgetStaged(staged);
    if (SHAREIRemoveDir(staged.c_str(), 0) != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to remove the dir which path =%s and type = [0]",
                  staged.c_str());
        return -1;
    }
    return 0;
}

int CopyThenPark(const char *szOldPath, const char *szNewPath, DRAV_COPY_OPTION *pOpt) {
    if (!PathsGiven(szOldPath, szNewPath) || !VolumeWritable(szNewPath)) return -1;
    // The copy makes the new path: never through a link.
    drav::copy::Taken taken;
    const drav::share::DirOpen copied = CopyTree(szOldPath, szNewPath, CopyWithAcl(pOpt), &taken);
    if (copied == drav::share::DirOpen::kRefused) return -1;
    if (copied != drav::share::DirOpen::kDone) return CopyFailed(szOldPath, szNewPath);
    SyncFileSystemOf(szNewPath);
    char parked[kPathRoom] = "";
    if (DRAVShareMove2Tmp(szOldPath, parked, sizeof(parked)) != 0) {
        QLIBC_LOG(LOG_ERR, "Move %s to @tmp failed. draverr=0x%04x", szOldPath, QLIBCErrGet());
        return 0;
    }
    if (GiveUpSource(parked, szNewPath, std::move(taken), pOpt)) return 0;
    QLIBC_LOG(LOG_ERR, "Failed to remove the dir which path=%s and type = [0]", parked);
    // What stays goes back where it was saved, unless something took its place.
    const qlibc::SavedErr failed;
    if (drav::share::RenamePath(parked, szOldPath) == drav::share::DirOpen::kDone)
        (void)DRAVEARename(parked, szOldPath, -1, nullptr);
    else
        QLIBC_LOG(LOG_ERR, "What stays of %s is at %s", szOldPath, parked);
    failed.Restore();
    return -1;
}

}  // namespace drav::reloc

int DRAVShareMove(const char *szOldPath, const char *szNewPath, int mode, DRAV_COPY_OPTION *pOpt) {
    using namespace drav::reloc;
    switch (mode) {
        case DRAV_SHARE_MOVE_TO_TMP:
            return MoveToTmp(szOldPath, szNewPath, pOpt);
        case DRAV_SHARE_MOVE_FROM_TMP:
            return MoveFromTmp(szOldPath, szNewPath, pOpt);
        case DRAV_SHARE_MOVE_ALL:
            if (MoveToTmp(szOldPath, szNewPath, pOpt) != 0) {
                StepFailed(kStageStep, szOldPath, szNewPath);
                return -1;
            }
            if (MoveFromTmp(szOldPath, szNewPath, pOpt) != 0) {
                StepFailed(kPlaceStep, szOldPath, szNewPath);
                // A staged copy not moved into place leaves the old directory
                // whole: it can go, the failing step's code staying.
                const qlibc::SavedErr failed;
                (void)TmpClean(szNewPath);
                failed.Restore();
                return -1;
            }
            return 0;
        case DRAV_SHARE_MOVE_CLEAN:
            return TmpClean(szNewPath);
        case DRAV_SHARE_MOVE_DIRECT:
            return CopyThenPark(szOldPath, szNewPath, pOpt);
        default:
            return -1;
    }
}
