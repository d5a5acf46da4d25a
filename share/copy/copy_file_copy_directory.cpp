#include <cstring>
#include <string>

#include "share/copy/copy_internal.h"

namespace {

// A path inside a share: under "/volume..." with at least three components.
int InShare(const char *szPath) {
    if (!std::string_view(szPath).starts_with("/volume")) return 0;
    int parts = 0;
    bool inPart = false;
    for (const char *p = szPath; *p != '\0'; ++p) {
        if (*p == '/') {
            inPart = false;
        } else if (!inPart) {
            inPart = true;
            ++parts;
        }
    }
    return parts >= 3 ? 1 : 0;
}

}  // namespace

namespace drav::copy {

int CopyDirectoryAt(const Place &src, const Place &dst, DRAV_COPY_OPTION *pOpt, bool *pWhole) {
    int srcFs = kUnknownFs, dstFs = kUnknownFs;
    if (!FsTypeOf(src, false, &srcFs) || !FsTypeOf(dst, true, &dstFs)) return -1;
    Run run{OptionsOf(pOpt), pOpt != nullptr};
    UmaskCleared cleared;
    // A place in an open directory came from a walk without links: its entry
    // is not followed either.
    const int r =
        CopyDirectory(run, src, dst, srcFs, dstFs, InShare(src.path.c_str()), src.dir != AT_FDCWD);
    if (pWhole != nullptr) *pWhole = r == 0 && !run.partial && !run.cancelled;
    return r;
}

}  // namespace drav::copy

int DRAVCopyFileCopyDirectory(const char *szSrc, const char *szDst, DRAV_COPY_OPTION *pOpt) {
    if (!QLIBC_CHECK_ARG(nullptr != szSrc, "((void *)0) != szSrc") ||
        !QLIBC_CHECK_ARG(nullptr != szDst, "((void *)0) != szDst"))
        return -1;
    return drav::copy::CopyDirectoryAt(drav::copy::PathPlace(szSrc), drav::copy::PathPlace(szDst),
                                       pOpt);
}
