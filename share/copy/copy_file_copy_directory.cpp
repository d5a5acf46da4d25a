#include <cstring>
#include <string>

#include "core/cxx/paths.h"
#include "share/copy/copy_internal.h"

namespace {

// A path inside a share: under "/volume..." with at least three components.
int InShare(const char *szPath) {
    if (!std::string_view(szPath).starts_with("/volume")) return 0;
    return qlibc::Parts(szPath).size() >= 3 ? 1 : 0;
}

// The copy from one entry to another, the source followed only when the
// caller gave it as a path (fromWalk false).
int CopyBetween(const drav::copy::At &src, const drav::copy::At &dst, DRAV_COPY_OPTION *pOpt,
                bool fromWalk, bool *pWhole, drav::copy::Taken *pTaken) {
    using namespace drav::copy;
    int srcFs = kUnknownFs, dstFs = kUnknownFs;
    if (!FsTypeOf(src, false, &srcFs) || !FsTypeOf(dst, true, &dstFs)) return -1;
    CopyJob job{OptionsOf(pOpt), pOpt != nullptr};
    job.taken = pTaken;
    UmaskCleared cleared;
    const int r = CopyDirectory(job, src, dst, srcFs, dstFs, InShare(src.path.c_str()), fromWalk);
    if (pWhole != nullptr) *pWhole = r == 0 && !job.partial && !job.cancelled;
    return r;
}

}  // namespace

namespace drav::copy {

int CopyDirectoryAt(const qlibc::dirs::Place &src, const char *szSrc, const qlibc::dirs::Place &dst,
                    const char *szDst, DRAV_COPY_OPTION *pOpt, bool *pWhole, Taken *pTaken) {
    return CopyBetween({src.dir.Get(), src.name, szSrc}, {dst.dir.Get(), dst.name, szDst}, pOpt,
                       true, pWhole, pTaken);
}

}  // namespace drav::copy

int DRAVCopyFileCopyDirectory(const char *szSrc, const char *szDst, DRAV_COPY_OPTION *pOpt) {
    if (!QLIBC_CHECK_ARG(nullptr != szSrc, "((void *)0) != szSrc") ||
        !QLIBC_CHECK_ARG(nullptr != szDst, "((void *)0) != szDst"))
        return -1;
    return CopyBetween(drav::copy::PathAt(szSrc), drav::copy::PathAt(szDst), pOpt, false, nullptr,
                       nullptr);
}
