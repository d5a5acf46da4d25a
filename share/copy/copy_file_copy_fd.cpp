#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "share/copy/copy_internal.h"

int drav::copy::CopyFileWriteAll(int fd, const void *pBuf, size_t cbBuf) {
    if (qlibc::WriteAll(fd, pBuf, cbBuf)) return 0;
    const int err = errno;
    if (err == 0) return QLIBC_FAIL(DRAV_E_COPY_SHORT);  // the destination took nothing
    int code = WriteErrorCode(err);
    if (code == 0) {
        QLIBC_LOG(LOG_ERR, "Unable to writefile, errno=%d(%s)", err, strerror(err));
        code = DRAV_E_COPY_SYSTEM;
    }
    errno = err;
    return QLIBC_FAIL(code);
}

int DRAVCopyFileCopyFd(int fdSrc, int fdDst, int64_t cbSize, DRAV_COPY_PROGRESS_FN pfnProgress,
                       DRAV_COPY_CANCEL_FN pfnCancel) {
    if (fdSrc < 0 || fdDst < 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::MallocPtr<char> buf(static_cast<char *>(malloc(DRAV_COPY_CHUNK)));
    if (!buf) return QLIBC_FAIL(QLIBC_E_NOMEM);
    int64_t left = cbSize, done = 0;
    while (left > 0) {
        if (pfnCancel != nullptr && pfnCancel() != 0) return QLIBC_FAIL(DRAV_E_COPY_CANCELLED);
        size_t want = static_cast<size_t>(std::min<int64_t>(left, DRAV_COPY_CHUNK));
        ssize_t n = read(fdSrc, buf.get(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            if (err == EIO || err == EBADF) return QLIBC_FAIL(DRAV_E_COPY_NOSRC);
            if (err == EFAULT) return QLIBC_FAIL(QLIBC_E_ACCESS);
            QLIBC_LOG(LOG_ERR, "Unable to readfile, errno=%d(%s)", err, strerror(err));
            return QLIBC_FAIL(DRAV_E_COPY_SYSTEM);
        }
        if (n == 0) break;
        if (drav::copy::CopyFileWriteAll(fdDst, buf.get(), static_cast<size_t>(n)) != 0) return -1;
        left -= n;
        done += n;
        if (pfnProgress != nullptr) pfnProgress(n, done);
    }
    return 0;
}
