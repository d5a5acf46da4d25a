/*
 * Moves the descriptor's file position, so a later sequential read continues after these bytes.
 */
#include <unistd.h>

#include "share/ea/eas_internal.h"

bool drav::eas::ReadWholeAt(int fd, uint64_t offset, void *pBuf, size_t n) {
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0 && qlibc::ReadExactly(fd, pBuf, n);
}
