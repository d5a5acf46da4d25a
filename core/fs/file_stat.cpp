/*
 * Reads the record of a path, following links. The caseless flag is refused here as a bad
 * argument, before the shared ExtStat call is reached.
 */
#include "core/fs/fs_internal.h"
#include "core/cxx/log.h"

int QLIBCFileStat(const char *szFilePath, unsigned int flags, DRAVSTAT *pSt) {
    if (!QLIBC_CHECK_ARG(nullptr != szFilePath, "((void *)0) != szFilePath") ||
        !QLIBC_CHECK_ARG(nullptr != pSt, "((void *)0) != pSt") ||
        !QLIBC_CHECK_ARG(!(flags & DRAVST_IS_CASELESS), "!(flags & DRAVST_IS_CASELESS)"))
        return -1;
    return qlibc::fs::ExtStat(qlibc::fs::StatCall::Path, szFilePath, -1, flags, pSt);
}
