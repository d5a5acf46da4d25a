#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "core/cxx/io.h"

namespace qlibc {
namespace {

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

}  // namespace

bool WriteAll(int fd, const void *p, size_t n) {
    return PutAll(p, n, [fd](const char *at, size_t left) { return write(fd, at, left); });
}

bool SendAll(int sock, const void *p, size_t n, int flags) {
    return PutAll(p, n, [=](const char *at, size_t left) { return send(sock, at, left, flags); });
}

}  // namespace qlibc
