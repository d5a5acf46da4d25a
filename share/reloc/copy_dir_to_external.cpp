#include <sys/stat.h>

#include <cstring>
#include <string>
#include <utility>

#include "core/cxx/paths.h"
#include "core/qlibc.h"
#include "share/reloc/reloc_internal.h"
#include "share/share/share_internal.h"

namespace {

using namespace drav::reloc;

// Both paths given: else 0x0D00 with "Parameters error.".
bool Given(const char *szSrc, const char *szDst,
           std::source_location where = std::source_location::current()) {
    if (szSrc != nullptr && szDst != nullptr && szSrc[0] != '\0' && szDst[0] != '\0') return true;
    qlibc::LogAt(where, LOG_ERR, "Parameters error.");
    qlibc::ErrAt(QLIBC_E_PARAM, where);
    return false;
}

// "@tmp" beside the destination and the staged copy of its last component.
bool StagingOf(const char *szDst, std::string *pDir, std::string *pStaged) {
    return StagedIn(std::string(qlibc::CutLast(szDst).parent), szDst, pDir, pStaged);
}

bool CopyToStaging(const char *szSrc, const char *szDst, DRAV_COPY_OPTION *pOpt,
                   drav::copy::Taken *pTaken) {
    std::string dir, staged;
    return Given(szSrc, szDst) && StagingOf(szDst, &dir, &staged) &&
           StageCopy(szSrc, dir, staged, pOpt, pTaken);
}

// Beside the destination on an external disk anyone may plant a link: the
// copy goes into place, and gets its mode, only through a path without one (a
// rename of the staged copy, which lies beside it).
bool Renamed(const std::string &staged, const char *szDst) {
    const drav::share::DirOpen moved = drav::share::RenamePath(staged.c_str(), szDst);
    if (moved == drav::share::DirOpen::kFailed) {
        QLIBC_LOG(LOG_ERR,
                  "Failed to change share to other volume:%s, szDestPath:%s, draverr=[0x%04X]",
                  staged.c_str(), szDst, QLIBCErrGet());
        QLIBC_ERR(DRAV_E_MOVE_RENAME);
    }
    return moved == drav::share::DirOpen::kDone;
}

bool MoveFromStaging(const char *szSrc, const char *szDst, int keepSrc, DRAV_COPY_OPTION *pOpt,
                     drav::copy::Taken taken) {
    std::string dir, staged;
    if (!Given(szSrc, szDst) || !StagingOf(szDst, &dir, &staged)) return false;
    if (!Cleaned(szDst) || !Renamed(staged, szDst)) {
        DropStaged(staged);
        return false;
    }
    qlibc::Fd dst;
    if (drav::share::OpenShareDir(szDst, nullptr, &dst) == drav::share::DirOpen::kDone)
        (void)fchmod(dst.Get(), 0777);
    // The moved data on its disk before the source goes.
    SyncFileSystemOf(szDst);
    if (keepSrc != 0 || GiveUpSource(szSrc, szDst, std::move(taken), pOpt)) return true;
    QLIBC_LOG(LOG_ERR, "Failed to remove the dir which path =%s and type = [0]", szSrc);
    return false;
}

}  // namespace

int DRAVCopyDirToExternal(const char *szSrc, const char *szDst, int keepSrc,
                          DRAV_COPY_OPTION *pOpt) {
    drav::copy::Taken taken;
    if (!CopyToStaging(szSrc, szDst, pOpt, &taken)) {
        StepFailed(kStageStep, szSrc, szDst);
        return -1;
    }
    if (!MoveFromStaging(szSrc, szDst, keepSrc, pOpt, std::move(taken))) {
        StepFailed(kPlaceStep, szSrc, szDst);
        return -1;
    }
    return 0;
}
