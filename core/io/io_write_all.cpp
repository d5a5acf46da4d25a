/*
 * Sends a whole buffer through write or send. PutAll continues short transfers, so false may come
 * after part of the data has gone out.
 */
#include <sys/socket.h>
#include <unistd.h>

#include "core/cxx/io.h"
#include "core/io/io_internal.h"

namespace qlibc {

bool WriteAll(int fd, const void *p, size_t n) {
    return io::PutAll(p, n, [fd](const char *at, size_t left) { return write(fd, at, left); });
}

bool SendAll(int sock, const void *p, size_t n, int flags) {
    return io::PutAll(p, n,
                      [=](const char *at, size_t left) { return send(sock, at, left, flags); });
}

}  // namespace qlibc
