// Whole buffers to and from a descriptor, at its position or at an offset, and
// one descriptor copied into another: a short transfer continued and EINTR
// retried, so that no caller writes the loop again.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "core/cxx/function_ref.h"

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

// Reads fd to its end (a short read continued, EINTR retried), appending to
// *pOut until it holds keep bytes; the rest is read and dropped, so that a
// writer at the other end of a pipe never blocks on a full pipe. The buffer
// read through is wiped after (what passed may be a secret). true at the
// end; false with errno of a failed read.
bool ReadToEnd(int fd, std::string *pOut, size_t keep = std::string::npos);

// Reads exactly n bytes into p: true; false with errno of the failed read, or
// errno 0 when the file ended first. p holds what was read either way.
bool ReadExactly(int fd, void *p, size_t n);

// WriteAll at offset (pwrite(2)): the descriptor's position stays where it was.
bool PwriteAll(int fd, const void *p, size_t n, off_t offset);

// ReadExactly from offset (pread(2)): true; false with errno of the failed read,
// or errno 0 when the file ends before offset + n.
bool PreadExactly(int fd, void *p, size_t n, off_t offset);

// How CopyFd copies.
struct CopyPlan {
    long long limit = -1;     // at most this many bytes; -1: all that in holds
    size_t chunk = 64 << 10;  // the most one read asks for (the buffer's size)
    // After each chunk is written, with its size and the bytes copied so far;
    // false stops the copy there.
    FunctionRef<bool(size_t n, long long done)> onChunk;
    // Set by a caller that has just opened the pair: in a regular file of
    // size bytes and blocks 512-byte blocks, out one it made empty (O_EXCL,
    // without O_APPEND), both at offset 0. The copy then asks neither again.
    bool fresh = false;
    long long size = 0;
    long long blocks = 0;
};

// What CopyFd ended with.
enum class CopyEnd {
    kDone,         // in ended, or the limit was reached
    kReadFailed,   // errno of the failed read
    kWriteFailed,  // errno of the failed write, 0 when out took nothing
    kStopped,      // onChunk gave false
    kNoMemory,     // no buffer (errno ENOMEM)
};

// Copies from in's position to out's, a chunk at a time: each read (EINTR
// retried) is written whole (WriteAll) before the next. What was copied before
// a failure stays written.
CopyEnd CopyFd(int in, int out, const CopyPlan &plan = {});

}  // namespace qlibc

#pragma GCC visibility pop
