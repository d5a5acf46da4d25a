#include "core/fs/fs_internal.h"
#include "core/cxx/log.h"

int QLIBCFileFStat(int fd, unsigned int flags, DRAVSTAT *pSt) {
    if (!QLIBC_CHECK_ARG(0 <= fd, "0 <= fd") || !QLIBC_CHECK_ARG(nullptr != pSt, "NULL != pSt"))
        return -1;
    // A descriptor has no name to look up ignoring case.
    if (flags & DRAVST_IS_CASELESS) return QLIBC_FAIL(QLIBC_E_DENIED);
    return qlibc::fs::ExtStat(qlibc::fs::StatCall::Fd, nullptr, fd, flags, pSt);
}
