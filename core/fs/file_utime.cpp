/*
 * Sets a path's access and modification times, its creation time, or both, as the flags choose.
 * The two steps are separate: if the second fails, the times set by the first remain.
 */
#include <fcntl.h>

#include <cerrno>

#include "core/cxx/log.h"
#include "core/platform/ext_stat.h"

namespace {

// Refusals of the kernel (no right, no such call) apart from every other failure.
int FailureCode(int err) {
    return (err == EPERM || err == EACCES || err == ENOSYS) ? QLIBC_E_DENIED : QLIBC_E_SYSCALL;
}

}  // namespace

int QLIBCFileUTime(const char *szFilePath, unsigned int flags, const struct timespec *pTimes) {
    if (!QLIBC_CHECK_ARG(nullptr != szFilePath, "((void *)0) != szFilePath")) return -1;
    // Null is refused only for the creation time, which is read from the array; the other step
    // hands a null on.
    if ((flags & QLIBC_UTIME_CRTIME) && !QLIBC_CHECK_ARG(nullptr != pTimes, "((void *)0) != pTime"))
        return -1;
    const auto &ops = qlibc::platform::ExtStat();
    if (flags & QLIBC_UTIME_ATIME_MTIME) {
        int atFlags = (flags & QLIBC_UTIME_NOFOLLOW) ? AT_SYMLINK_NOFOLLOW : 0;
        if (ops.setTimes(szFilePath, pTimes, atFlags) < 0) {
            // errno is turned into a code before logging, which could change it.
            QLIBC_ERR(FailureCode(errno));
            if (flags & QLIBC_UTIME_LOG)
                QLIBC_LOG(LOG_ERR, "failed to __NR_utimensat [%s], err: %m", szFilePath);
            return -1;
        }
    }
    if (flags & QLIBC_UTIME_CRTIME) {
        // The creation time is the third entry, so the array needs three here. The no-follow flag
        // has no part in this step.
        if (ops.setCrtime(szFilePath, &pTimes[2]) < 0) {
            QLIBC_ERR(FailureCode(errno));
            if (flags & QLIBC_UTIME_LOG)
                QLIBC_LOG(LOG_ERR, "failed to DRAVUtime [%s], err: %m", szFilePath);
            return -1;
        }
    }
    return 0;
}
