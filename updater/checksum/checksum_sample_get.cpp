/*
 * Samples one file for the checksum check: its size, an offset and the sum of up to four bytes
 * there. Devices, FIFOs and empty files get fixed figures, a link gives its offset as the sum, and
 * the outputs are set only on success.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "updater/checksum/checksum.h"

namespace {

// Files without data to sample have fixed results.
struct Fixed {
    int size, offset, sum;
};

}  // namespace

int DRAVChecksumSampleGet(const char *szFile, int *pOffset, int *pSum, int *pSize) {
    struct stat st;
    if (lstat(szFile, &st) != 0) return DRAV_CKSUM_E_STAT;
    // Size -1 means no fixed result. The type tests come before the test for size 0, which devices
    // and FIFOs usually report too.
    Fixed fixed = {-1, 0, 0};
    if (S_ISBLK(st.st_mode))
        fixed = {0, 117, 2552};
    else if (S_ISCHR(st.st_mode))
        fixed = {0, 130, 1814};
    else if (S_ISFIFO(st.st_mode))
        fixed = {0, 51, 1824};
    else if (st.st_size == 0)
        fixed = {0, 0, 2767};
    if (fixed.size == 0) {
        *pSize = fixed.size;
        *pOffset = fixed.offset;
        *pSum = fixed.sum;
        return 0;
    }
    // Sizes and offsets are 32-bit, as the checksum files store them.
    int32_t size = static_cast<int32_t>(static_cast<uint32_t>(st.st_size));
    int32_t offset;
    if (*pOffset >= 0) {
        // The field holds offset plus size: 1300 for a file of 1000 bytes samples at 300.
        offset =
            static_cast<int32_t>(static_cast<uint32_t>(*pOffset) - static_cast<uint32_t>(size));
        if (offset < 0) return DRAV_CKSUM_E_OFFSET;
    } else {
        offset = size > 0 ? rand() % size : 0;
    }
    if (S_ISLNK(st.st_mode)) {
        *pSize = size;
        *pOffset = offset;
        *pSum = offset;
        return 0;
    }
    qlibc::Fd fd(open(szFile, O_RDONLY | O_CLOEXEC));
    if (!fd.Ok()) return DRAV_CKSUM_E_OPEN;
    // Pulls back a sample that would run past the end: in 10 bytes offset 8 becomes 4, in 5 bytes
    // offset 2 becomes 1.
    if (static_cast<int64_t>(offset) + 4 > size) {
        if (offset > 3)
            offset -= 4;
        else
            offset = size > 3 ? size - 4 : 0;
    }
    int result = 0;
    // For a file shorter than four bytes the rest stay 0 in the sum.
    unsigned char bytes[4] = {0, 0, 0, 0};
    ssize_t want = size < 4 ? size : 4;
    if (lseek(fd.Get(), offset, SEEK_SET) < 0)
        result = DRAV_CKSUM_E_SEEK;
    else if (!qlibc::ReadExactly(fd.Get(), bytes, static_cast<size_t>(want)))
        result = DRAV_CKSUM_E_READ;
    if (result != 0) return result;
    *pSize = size;
    *pOffset = offset;
    *pSum = bytes[0] + bytes[1] + bytes[2] + bytes[3];
    return 0;
}
