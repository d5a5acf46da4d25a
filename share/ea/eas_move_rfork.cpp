#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "share/ea/eas_internal.h"

using namespace drav::eas;

namespace {

constexpr uint32_t kChunk = 16384;

// Copies one chunk of the fork; 1 when it was copied, 0 when the file ended
// before it, -1 on failure (logged).
int CopyChunk(int fd, uint64_t from, uint64_t to, uint32_t n) {
    char buf[kChunk];
    ssize_t got = -1;
    if (lseek(fd, static_cast<off_t>(from), SEEK_SET) >= 0) got = qlibc::ReadUpTo(fd, buf, n);
    if (got < 0) {
        QLIBC_LOG_AT(LOG_ERR, "(%s) failed to read, cRead=%d, cToRead=%d, reason=%s.\n",
                     "EASMoveRFork", static_cast<int>(got), static_cast<int>(n), strerror(errno));
        return QLIBC_FAIL(QLIBC_E_READ);
    }
    if (got == 0) return 0;
    if (lseek(fd, static_cast<off_t>(to), SEEK_SET) < 0 ||
        !qlibc::WriteAll(fd, buf, static_cast<size_t>(got))) {
        QLIBC_LOG_AT(LOG_ERR, "(%s) failed to write, reason=%s.\n", "EASMoveRFork",
                     strerror(errno));
        return QLIBC_FAIL(QLIBC_E_WRITE);
    }
    return got == static_cast<ssize_t>(n) ? 1 : 0;
}

int EASMoveRFork(int fd, uint32_t newOffset, uint32_t oldOffset, uint32_t length) {
    if (length == 0 || newOffset == oldOffset) return 0;
    if (newOffset > oldOffset) {
        // Toward the end: make room first, then copy from the fork's end backward so
        // that no byte is overwritten before it was read.
        if (ftruncate(fd, static_cast<off_t>(uint64_t{newOffset} + length)) != 0)
            return QLIBC_FAIL(QLIBC_E_WRITE);
        for (uint32_t left = length; left > 0;) {
            uint32_t n = std::min(left, kChunk);
            left -= n;
            int r = CopyChunk(fd, uint64_t{oldOffset} + left, uint64_t{newOffset} + left, n);
            if (r <= 0) return r;
        }
        return 0;
    }
    // Toward the start: from the fork's start forward; the file keeps its length.
    for (uint32_t done = 0; done < length;) {
        uint32_t n = std::min(length - done, kChunk);
        int r = CopyChunk(fd, uint64_t{oldOffset} + done, uint64_t{newOffset} + done, n);
        if (r <= 0) return r;
        done += n;
    }
    return 0;
}

}  // namespace

int DRAVEASMoveRFork(DRAV_EA_STREAM *pStream, uint32_t newOffset, uint32_t oldOffset,
                     uint32_t length) {
    if (!Usable(pStream)) return QLIBC_FAIL(QLIBC_E_PARAM);
    return EASMoveRFork(pStream->fd, newOffset, oldOffset, length);
}
