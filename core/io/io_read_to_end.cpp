/*
 * Reads fd to its end but stores only until pOut holds keep bytes, counting those it held before;
 * the rest is read and dropped. False means a read failed, with its errno kept and the earlier
 * blocks still in pOut.
 */
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/cxx/io.h"

namespace qlibc {

bool ReadToEnd(int fd, std::string *pOut, size_t keep) {
    char buf[64 << 10];
    size_t used = 0;
    bool ended = false;
    for (;;) {
        const ssize_t n = ReadUpTo(fd, buf, sizeof(buf));
        if (n < 0) break;
        const size_t got = static_cast<size_t>(n);
        used = std::max(used, got);
        if (pOut->size() < keep) pOut->append(buf, std::min(got, keep - pOut->size()));
        // ReadUpTo falls short only at the end, so input of exactly 64 KiB takes a second round
        // that gets 0 bytes.
        if (got < sizeof(buf)) {
            ended = true;
            break;
        }
    }
    const int err = errno;
    explicit_bzero(buf, used);  // it may have held a secret
    errno = err;
    return ended;
}

}  // namespace qlibc
