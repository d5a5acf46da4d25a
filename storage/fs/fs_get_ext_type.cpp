#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "storage/storage_internal.h"

namespace {

uint32_t Le(const unsigned char *p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

int DRAVFSGetExtType(const char *szDevPath) {
    if (!QLIBC_CHECK_ARG(szDevPath != nullptr, "((void *)0) != szDevPath")) return -1;
    int fd = open(szDevPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return QLIBC_FAIL(QLIBC_E_OPEN);
    // Both superblocks begin 1024 bytes into the device.
    if (lseek(fd, 1024, SEEK_SET) != 1024) {
        close(fd);
        return QLIBC_FAIL(QLIBC_E_CHILD);
    }
    unsigned char sb[256];
    ssize_t n = read(fd, sb, sizeof(sb));
    close(fd);
    if (n != static_cast<ssize_t>(sizeof(sb))) return QLIBC_FAIL(QLIBC_E_READ);
    uint32_t hfsMagic = Le(sb, 2);
    if (hfsMagic == 0x2B48 || hfsMagic == 0x5848) return 6;
    if (Le(sb + 56, 2) == 0xEF53) return (Le(sb + 96, 4) & 0x40) ? 3 : 2;  // extents: ext4
    return QLIBC_FAIL(drav::storage::kErrFsKind);
}
