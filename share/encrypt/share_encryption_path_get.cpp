/*
 * Derives the folder that holds a share's encrypted data from the share's own path and writes it
 * to lowerPath.
 */
#include <cstdio>
#include <cstring>

#include "core/cxx/paths.h"
#include "share/encrypt/enc_internal.h"

int DRAVShareEncryptionPathGet(DRAV_SHARE_ENC_ACTION_ARG *pArg) {
    if (!QLIBC_CHECK_ARG(pArg != nullptr, "((void *)0) != pArg")) return -1;
    // A path already filled in is kept, and pShare may then be null.
    if (pArg->lowerPath[0] != '\0') return 0;
    if (!QLIBC_CHECK_ARG(pArg->pShare != nullptr && pArg->pShare->szPath != nullptr,
                         "((void *)0) != pArg->pShare"))
        return -1;
    const char *szPath = pArg->pShare->szPath;
    const std::string_view path = szPath;
    const qlibc::PathCut cut = qlibc::CutLast(path);
    // A share's folder is named by an absolute path that does not end in '/'.
    if (cut.parent.empty() || path.back() == '/') {
        QLIBC_LOG(LOG_ERR, "[%s] path error", szPath);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // A parent of "/" is dropped so that "/data" gives "/@data@" and not "//@data@".
    const std::string_view parent = cut.parent == "/" ? std::string_view() : cut.parent;
    // "/volume1/data" keeps its encrypted data in "/volume1/@data@".
    int n = snprintf(pArg->lowerPath, sizeof(pArg->lowerPath), "%.*s/@%.*s@",
                     static_cast<int>(parent.size()), parent.data(),
                     static_cast<int>(cut.name.size()), cut.name.data());
    // snprintf returns the length it needed, so a value at or above the buffer size means the path
    // was cut. It is emptied, or the next call would take the cut path as already filled in.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(pArg->lowerPath)) {
        pArg->lowerPath[0] = '\0';
        QLIBC_LOG(LOG_ERR, "[%s] path error", szPath);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    return 0;
}
