// A disk's space block over any bytes at its place on the disk: read through
// the disk and through one of its partitions, then written back and read again.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "core/qlibc.h"
#include "drav_space.h"
#include "fuzz_input.h"

namespace {
constexpr size_t kAt = 20480;  // where the block begins on the disk
constexpr size_t kDiskBytes = 64 * 1024;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::MakeDirs("/etc.defaults");
    (void)fuzz::WriteText("/etc.defaults/dravinfo.conf",
                          "internalportcfg=\"0xF\"\nusbportcfg=\"0x300\"\nesataportcfg=\"0\"\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kDiskBytes - kAt) return 0;
    std::string disk(kAt, '\xAA');
    disk.append(reinterpret_cast<const char *>(data), size);
    disk.resize(kDiskBytes, '\xAA');
    if (!fuzz::WriteText("/dev/sdb", disk, 0600)) return 0;
    DRAV_BLOCK *pBlock = DRAVSpaceBlockAlloc();
    if (pBlock == nullptr) return 0;
    (void)DRAVSpaceDiskBlockGet("/dev/sdb2", pBlock);
    if (DRAVSpaceDiskBlockGet("/dev/sdb", pBlock) == 1) {
        QLIBSZLIST *disks = QLIBCSzListAlloc(0);
        (void)QLIBCSzListPush(&disks, "/dev/sdb");
        if (DRAVSpaceDiskBlockSet(disks, pBlock) == 0) {
            DRAVSpaceBlockReset(pBlock);
            if (DRAVSpaceDiskBlockGet("/dev/sdb", pBlock) != 1) __builtin_trap();  // lost
        }
        QLIBCSzListFree(disks);
    }
    DRAVSpaceBlockFree(pBlock);
    return 0;
}
