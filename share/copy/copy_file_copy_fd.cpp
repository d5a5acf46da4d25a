/*
 * Copies a given number of bytes between two open descriptors, with optional progress and cancel
 * callbacks. Both entry points end in CopyData, which fills a qlibc::CopyPlan, runs qlibc::CopyFd
 * and turns the way it ended into a recorded error code; the fresh variant also hands over the
 * source's size and block count. The failure helpers work from errno, so it must be read before
 * anything else can change it.
 */
#include <cerrno>
#include <cstring>

#include "core/cxx/io.h"
#include "share/copy/copy_internal.h"

namespace {

// The code of a failed write to the destination (errno 0: it took nothing).
int WriteFailed(int err) {
    if (err == 0) return QLIBC_FAIL(DRAV_E_COPY_SHORT);
    // A result of 0 means the errno has no code of its own; only then is it logged and the general
    // system code used.
    int code = drav::copy::WriteErrorCode(err);
    if (code == 0) {
        QLIBC_LOG(LOG_ERR, "Unable to writefile, errno=%d(%s)", err, strerror(err));
        code = DRAV_E_COPY_SYSTEM;
    }
    // Logging may have changed errno, so it is put back before the code is recorded.
    errno = err;
    return QLIBC_FAIL(code);
}

int ReadFailed(int err) {
    if (err == EIO || err == EBADF) return QLIBC_FAIL(DRAV_E_COPY_NOSRC);
    if (err == EFAULT) return QLIBC_FAIL(QLIBC_E_ACCESS);
    QLIBC_LOG(LOG_ERR, "Unable to readfile, errno=%d(%s)", err, strerror(err));
    return QLIBC_FAIL(DRAV_E_COPY_SYSTEM);
}

// The copy of cbSize bytes; fresh, when given, the status of a source the
// caller has just opened beside a destination it made (qlibc::CopyPlan::fresh).
int CopyData(int fdSrc, int fdDst, int64_t cbSize, DRAV_COPY_PROGRESS_FN pfnProgress,
             DRAV_COPY_CANCEL_FN pfnCancel, const DRAVSTAT *fresh) {
    if (fdSrc < 0 || fdDst < 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    // A zero or negative size succeeds here, before either callback is called.
    if (cbSize <= 0) return 0;
    // Asked before each chunk, none after the last one.
    auto cancelled = [&] { return pfnCancel != nullptr && pfnCancel() != 0; };
    if (cancelled()) return QLIBC_FAIL(DRAV_E_COPY_CANCELLED);
    auto onChunk = [&](size_t n, long long done) {
        if (pfnProgress != nullptr) pfnProgress(static_cast<int64_t>(n), done);
        // With cbSize 10 and done 10 the first test already holds, so pfnCancel is not called and
        // a finished copy cannot end as cancelled.
        return done >= cbSize || !cancelled();
    };
    qlibc::CopyPlan plan;
    plan.limit = cbSize;
    plan.chunk = DRAV_COPY_CHUNK;
    plan.onChunk = onChunk;
    if (fresh != nullptr) {
        plan.fresh = true;
        plan.size = fresh->st_size;
        plan.blocks = static_cast<long long>(fresh->st_blocks);
    }
    switch (qlibc::CopyFd(fdSrc, fdDst, plan)) {
        case qlibc::CopyEnd::kDone:
            return 0;
        case qlibc::CopyEnd::kReadFailed:
            return ReadFailed(errno);
        case qlibc::CopyEnd::kWriteFailed:
            return WriteFailed(errno);
        case qlibc::CopyEnd::kStopped:
            return QLIBC_FAIL(DRAV_E_COPY_CANCELLED);
        case qlibc::CopyEnd::kNoMemory:
            break;
    }
    return QLIBC_FAIL(QLIBC_E_NOMEM);
}

}  // namespace

int DRAVCopyFileCopyFd(int fdSrc, int fdDst, int64_t cbSize, DRAV_COPY_PROGRESS_FN pfnProgress,
                       DRAV_COPY_CANCEL_FN pfnCancel) {
    return CopyData(fdSrc, fdDst, cbSize, pfnProgress, pfnCancel, nullptr);
}

int drav::copy::CopyFreshFd(int fdSrc, int fdDst, const DRAVSTAT &st,
                            DRAV_COPY_PROGRESS_FN pfnProgress, DRAV_COPY_CANCEL_FN pfnCancel) {
    return CopyData(fdSrc, fdDst, st.st_size, pfnProgress, pfnCancel, &st);
}
