// Whole buffers to and from a descriptor: a short transfer continued and EINTR
// retried, so that no caller writes the loop again.
#pragma once

#include <sys/types.h>

#include <cstddef>

#pragma GCC visibility push(default)

namespace qlibc {

// Writes the n bytes at p to fd, a short write continued and EINTR retried.
// true once all are written; false with errno of the failed write, or errno 0
// when the descriptor took nothing (write gave 0). What went before stays written.
bool WriteAll(int fd, const void *p, size_t n);

// WriteAll through send(2) with flags (MSG_NOSIGNAL where the peer may be gone).
bool SendAll(int sock, const void *p, size_t n, int flags);

// Reads up to n bytes into p, fewer only where the file ends first (a short
// read continued, EINTR retried): the count, or -1 with errno when a read fails.
ssize_t ReadUpTo(int fd, void *p, size_t n);

// Reads exactly n bytes into p: true; false with errno of the failed read, or
// errno 0 when the file ended first. p holds what was read either way.
bool ReadExactly(int fd, void *p, size_t n);

}  // namespace qlibc

#pragma GCC visibility pop
