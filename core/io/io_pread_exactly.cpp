/*
 * Reads n bytes at offset without moving fd's position; a file that ends first gives false with
 * errno 0.
 */
#include <unistd.h>

#include "core/cxx/io.h"
#include "core/io/io_internal.h"

namespace qlibc {

bool PreadExactly(int fd, void *p, size_t n, off_t offset) {
    const ssize_t got = io::GetUpTo(p, n, [fd, &offset](char *at, size_t left) {
        const ssize_t r = pread(fd, at, left, offset);
        // After 3 of 10 bytes at offset 100, the next call asks for 7 at 103.
        if (r > 0) offset += r;
        return r;
    });
    return io::Whole(got, n);
}

}  // namespace qlibc
