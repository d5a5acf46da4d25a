/*
 * Reads a path's record without following a final symbolic link; null arguments are refused and
 * the flags go on unchanged.
 */
#include "core/fs/fs_internal.h"
#include "core/cxx/log.h"

int QLIBCFileCaseLStat(const char *szFilePath, unsigned int flags, DRAVSTAT *pSt) {
    if (!QLIBC_CHECK_ARG(nullptr != szFilePath, "((void *)0) != szFilePath") ||
        !QLIBC_CHECK_ARG(nullptr != pSt, "NULL != pSt"))
        return -1;
    return qlibc::fs::ExtStat(qlibc::fs::StatCall::PathNoFollow, szFilePath, -1, flags, pSt);
}
