// What every fuzz target shares: the input written as the file its reader takes.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace fuzz {

// The bytes as the whole content of the file at szPath; false when it cannot be written.
inline bool WriteInput(const char *szPath, const uint8_t *data, size_t size) {
    int fd = open(szPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    (void)close(fd);
    return ok;
}

}  // namespace fuzz
