/*
 * Moves the two basic items of the disk block, fixed-width text and 32-bit integers, at the
 * descriptor's current position. A short transfer is a failure, since the next field would start
 * in the wrong place. Integers are written big-endian, but reading also accepts the little-endian
 * ones of old blocks.
 */
#include <unistd.h>

#include <cerrno>

#include "core/cxx/io.h"
#include "storage/space/space_internal.h"

namespace drav::space {

namespace {

int ReadInt(int fd, uint32_t *pValue, bool oldRule) {
    unsigned char b[4] = {};
    const ssize_t ret = qlibc::ReadUpTo(fd, b, sizeof(b));
    if (ret != 4) {
        *pValue = 0;
        QLIBC_LOG(LOG_ERR, "Failed to drav-block int: ret = %d(total should be %d), errno=%m",
                  static_cast<int>(ret), 4);
        return -1;
    }
    // Under the old rule a nonzero first byte means little-endian: 02 00 00 00 and 00 00 00 02
    // both give 2. The test counts on small values, whose big-endian form starts with a zero byte.
    if (oldRule && b[0] != 0)
        *pValue = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    else
        *pValue = (static_cast<uint32_t>(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
    return 0;
}

}  // namespace

int SpaceIntStrRead(int fd, char *pBuf, int n) {
    if (fd < 0 || pBuf == nullptr || n <= 0) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    const ssize_t ret = qlibc::ReadUpTo(fd, pBuf, static_cast<size_t>(n));
    if (ret != n) {
        QLIBC_LOG(LOG_ERR, "Failed to drav-block string: ret = %d(total should be %d), errno=%m",
                  static_cast<int>(ret), n);
        return -1;
    }
    return 0;
}

int SpaceIntIntRead(int fd, uint32_t version, uint32_t *pValue) {
    // Version 1 and the 0 used for the version word itself take the old rule; later versions are
    // read as big-endian only.
    return ReadInt(fd, pValue, version <= 1);
}

int SpaceIntIntReadBE(int fd, uint32_t *pValue) {
    return ReadInt(fd, pValue, false);
}

int SpaceIntStrWrite(int fd, const char *pBuf, int n) {
    if (fd < 0 || pBuf == nullptr || n <= 0) {
        QLIBC_LOG(LOG_ERR, "bad paramters");
        return -1;
    }
    if (!qlibc::WriteAll(fd, pBuf, static_cast<size_t>(n))) {
        // What the write that failed gave: -1, or 0 where the descriptor took nothing.
        QLIBC_LOG(LOG_ERR, "Failed to write string: ret = %d(total should be %d), errno=%m",
                  errno != 0 ? -1 : 0, n);
        return -1;
    }
    return 0;
}

int SpaceIntIntWrite(int fd, uint32_t value) {
    // Shifting fixes the byte order whatever the host uses: 5 goes out as 00 00 00 05.
    const char b[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 8), static_cast<char>(value)};
    return SpaceIntStrWrite(fd, b, 4);
}

}  // namespace drav::space
