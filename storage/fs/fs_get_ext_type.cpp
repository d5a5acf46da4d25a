#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "storage/storage_internal.h"

namespace {

// Both superblocks begin this many bytes into the device.
constexpr off_t kSuperblockOffset = 1024;
// The HFS+ signature ("H+", or "HX" for the case-sensitive form) at the start.
constexpr uint32_t kHfsPlusMagic = 0x2B48;
constexpr uint32_t kHfsxMagic = 0x5848;
// The ext magic, and the incompatible-feature word whose extents bit marks ext4.
constexpr int kExtMagicAt = 56;
constexpr uint32_t kExtMagic = 0xEF53;
constexpr int kExtIncompatAt = 96;
constexpr uint32_t kExtIncompatExtents = 0x40;

uint32_t Le(const unsigned char *p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

int DRAVFSGetExtType(const char *szDevPath) {
    if (!QLIBC_CHECK_ARG(szDevPath != nullptr, "((void *)0) != szDevPath")) return -1;
    unsigned char sb[256];
    {
        qlibc::Fd fd(open(szDevPath, O_RDONLY | O_CLOEXEC));
        if (!fd.Ok()) return QLIBC_FAIL(QLIBC_E_OPEN);
        if (lseek(fd.Get(), kSuperblockOffset, SEEK_SET) != kSuperblockOffset)
            return QLIBC_FAIL(QLIBC_E_CHILD);
        if (!qlibc::ReadExactly(fd.Get(), sb, sizeof(sb))) return QLIBC_FAIL(QLIBC_E_READ);
    }
    uint32_t hfsMagic = Le(sb, 2);
    if (hfsMagic == kHfsPlusMagic || hfsMagic == kHfsxMagic) return DRAV_FS_HFSPLUS;
    if (Le(sb + kExtMagicAt, 2) == kExtMagic)
        return (Le(sb + kExtIncompatAt, 4) & kExtIncompatExtents) ? DRAV_FS_EXT4 : DRAV_FS_EXT3;
    return QLIBC_FAIL(drav::storage::kErrFsKind);
}
