#include <unistd.h>

#include <cerrno>

#include "share/ea/eas_internal.h"

ssize_t drav::eas::ReadUpTo(int fd, void *pBuf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, static_cast<char *>(pBuf) + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

bool drav::eas::ReadWhole(int fd, void *pBuf, size_t n) {
    return ReadUpTo(fd, pBuf, n) == static_cast<ssize_t>(n);
}

bool drav::eas::WriteWhole(int fd, const void *pBuf, size_t n) {
    size_t put = 0;
    while (put < n) {
        ssize_t w = write(fd, static_cast<const char *>(pBuf) + put, n - put);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        put += static_cast<size_t>(w);
    }
    return true;
}

bool drav::eas::ReadWholeAt(int fd, uint64_t offset, void *pBuf, size_t n) {
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0 && ReadWhole(fd, pBuf, n);
}
