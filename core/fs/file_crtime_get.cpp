/*
 * Gets a file's creation time, or a substitute worked out from its other times when none is set.
 * Only fCaseless equal to 1 asks for a lookup ignoring case; 2 counts as no.
 */
#include <cstring>

#include "core/fs/fs_internal.h"
#include "core/cxx/log.h"
#include "core/platform/ext_stat.h"

int QLIBCFileCrtimeGet(const char *szFilePath, const DRAVSTAT *pKnown, int fCaseless,
                       struct timespec *pTimeSpec) {
    if (!QLIBC_CHECK_ARG(nullptr != szFilePath, "((void *)0) != szFilePath") ||
        !QLIBC_CHECK_ARG(nullptr != pTimeSpec, "NULL != pTimeSpec"))
        return -1;
    // With a known record only the creation time is asked for: its other
    // times give the fallback.
    unsigned flags = DRAVST_CRTIME | (pKnown == nullptr ? DRAVST_BASIC : 0) |
                     (fCaseless == 1 ? DRAVST_IS_CASELESS : 0);
    DRAVSTAT st;
    memset(&st, 0, sizeof(st));
    if (qlibc::platform::ExtStat().statPath(szFilePath, flags, &st) < 0)
        return QLIBC_FAIL(QLIBC_E_READ);
    // The fallback needs basic times: they come from pKnown, or from st, for which they were
    // requested exactly when pKnown is null.
    if (!qlibc::fs::TimeUnset(st.st_crtime_sec)) {
        pTimeSpec->tv_sec = st.st_crtime_sec;
        pTimeSpec->tv_nsec = static_cast<int32_t>(st.st_crtime_nsec);
    } else {
        *pTimeSpec = qlibc::fs::FallbackCrtime(pKnown != nullptr ? *pKnown : st);
    }
    return 0;
}
