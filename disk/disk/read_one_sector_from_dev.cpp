#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/names.h"

#include "disk/disk/disk_internal.h"

namespace {
constexpr char kFunc[] = "DRAVReadOneSectorFromDev";
}

int DRAVReadOneSectorFromDev(const char *szDevPath, uint32_t index, unsigned char *pBuf) {
    if (szDevPath == nullptr || pBuf == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // A name or a path that stays in "/dev": "../../etc/passwd" is refused.
    std::string dev;
    if (!qlibc::names::DevPath(szDevPath, &dev)) return -1;
    char path[128];
    if (!qlibc::CopyWhole(path, dev)) return QLIBC_FAIL(QLIBC_E_PARAM);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, ": failed to open device [%s] (errno = %d)", path, errno);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    // The offset is taken in 64 bits: every sector of a large disk is reachable.
    if (index != 0 && lseek(fd, static_cast<off_t>(index) * 512, SEEK_SET) < 0) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, ": failed to seek device [%s] (errno = %d)", path, errno);
        close(fd);
        return -1;
    }
    size_t got = 0;
    while (got < 512) {
        ssize_t r = read(fd, pBuf + got, 512 - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    if (got != 512) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, ": failed to read device [%s] (errno = %d)", path, errno);
        close(fd);
        return QLIBC_FAIL(QLIBC_E_IO);
    }
    close(fd);
    return 0;
}
