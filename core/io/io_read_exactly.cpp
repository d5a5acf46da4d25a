/*
 * Both read from fd's position; the short count ReadUpTo gives at end of file becomes false with
 * errno 0 in ReadExactly.
 */
#include <unistd.h>

#include "core/cxx/io.h"
#include "core/io/io_internal.h"

namespace qlibc {

ssize_t ReadUpTo(int fd, void *p, size_t n) {
    return io::GetUpTo(p, n, [fd](char *at, size_t left) { return read(fd, at, left); });
}

bool ReadExactly(int fd, void *p, size_t n) {
    return io::Whole(ReadUpTo(fd, p, n), n);
}

}  // namespace qlibc
