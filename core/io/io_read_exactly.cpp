#include <unistd.h>

#include <cerrno>

#include "core/cxx/io.h"

namespace qlibc {

ssize_t ReadUpTo(int fd, void *p, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = read(fd, static_cast<char *>(p) + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

bool ReadExactly(int fd, void *p, size_t n) {
    const ssize_t got = ReadUpTo(fd, p, n);
    if (got < 0) return false;
    if (static_cast<size_t>(got) == n) return true;
    errno = 0;
    return false;
}

}  // namespace qlibc
