#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/io.h"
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
    qlibc::Fd fd(open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.Ok()) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, ": failed to open device [%s] (errno = %d)", path, errno);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    // The offset is taken in 64 bits: every sector of a large disk is reachable.
    if (index != 0 && lseek(fd.Get(), static_cast<off_t>(index) * 512, SEEK_SET) < 0) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, ": failed to seek device [%s] (errno = %d)", path, errno);
        return -1;
    }
    // errno 0 in the message: the device ended before the sector did.
    if (!qlibc::ReadExactly(fd.Get(), pBuf, 512)) {
        QLIBC_LOG_OP(LOG_ERR, kFunc, ": failed to read device [%s] (errno = %d)", path, errno);
        return QLIBC_FAIL(QLIBC_E_IO);
    }
    return 0;
}
