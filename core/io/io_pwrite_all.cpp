/*
 * Writes n bytes at offset without moving fd's position, continuing short writes through PutAll.
 */
#include <unistd.h>

#include "core/cxx/io.h"
#include "core/io/io_internal.h"

namespace qlibc {

bool PwriteAll(int fd, const void *p, size_t n, off_t offset) {
    return io::PutAll(p, n, [fd, &offset](const char *at, size_t left) {
        const ssize_t done = pwrite(fd, at, left, offset);
        // Only a positive count advances, so a retry after EINTR writes at the same place.
        if (done > 0) offset += done;
        return done;
    });
}

}  // namespace qlibc
