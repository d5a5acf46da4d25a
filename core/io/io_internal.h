// The loops behind the whole-buffer transfers of core/cxx/io.h.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

namespace qlibc::io {

// Puts the n bytes at p through put(at, left) (a write, a send, a pwrite):
// a short transfer continued, EINTR retried. false with errno of the failed
// call, or errno 0 when it took nothing.
template <typename Put>
bool PutAll(const void *p, size_t n, Put put) {
    const char *at = static_cast<const char *>(p);
    while (n > 0) {
        ssize_t done = put(at, n);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return false;
        if (done == 0) {
            errno = 0;
            return false;
        }
        at += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// Gets up to n bytes into p through get(at, left) (a read, a pread), fewer
// only where the file ends first: the count, or -1 with errno.
template <typename Get>
ssize_t GetUpTo(void *p, size_t n, Get get) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = get(static_cast<char *>(p) + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// Whether a count from GetUpTo is all n bytes: errno 0 when the file ended first.
inline bool Whole(ssize_t got, size_t n) {
    if (got < 0) return false;
    if (static_cast<size_t>(got) == n) return true;
    errno = 0;
    return false;
}

}  // namespace qlibc::io
