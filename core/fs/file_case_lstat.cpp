#include "core/fs/fs_internal.h"
#include "core/internal.h"

int QLIBCFileCaseLStat(const char *szFilePath, unsigned int flags, DRAVSTAT *pSt) {
    if (!QLIBC_CHECK_ARG(nullptr != szFilePath, "((void *)0) != szFilePath") ||
        !QLIBC_CHECK_ARG(nullptr != pSt, "NULL != pSt"))
        return -1;
    return QLIBC_FS_EXT_STAT(qlibc::fs::StatCall::PathNoFollow, szFilePath, -1, flags, pSt);
}
