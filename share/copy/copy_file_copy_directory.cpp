#include <cstring>
#include <string>

#include "share/copy/copy_internal.h"

namespace {

// A path inside a share: under "/volume..." with at least three components.
int InShare(const char *szPath) {
    if (strncmp(szPath, "/volume", 7) != 0) return 0;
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

int DRAVCopyFileCopyDirectory(const char *szSrc, const char *szDst, DRAV_COPY_OPTION *pOpt) {
    if (!QLIBC_CHECK_ARG(nullptr != szSrc, "((void *)0) != szSrc") ||
        !QLIBC_CHECK_ARG(nullptr != szDst, "((void *)0) != szDst"))
        return -1;
    int srcFs = drav::copy::kUnknownFs, dstFs = drav::copy::kUnknownFs;
    if (!drav::copy::FsTypeOf(szSrc, &srcFs) || !drav::copy::ParentFsTypeOf(szDst, &dstFs))
        return -1;
    drav::copy::Run run{drav::copy::OptionsOf(pOpt), pOpt != nullptr};
    drav::copy::UmaskCleared cleared;
    return drav::copy::CopyDirectory(run, szSrc, szDst, srcFs, dstFs, InShare(szSrc));
}
