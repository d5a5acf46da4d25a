// What "mdadm -E" prints, any text (a stand-in prints the input): a member's
// superblock read from it.
#include <cstdlib>

#include "drav_raid.h"
#include "fuzz_input.h"

namespace {
constexpr char kOutput[] = "/tmp/fuzz.out";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!fuzz::InstallPrinter("/sbin/mdadm", kOutput)) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput(kOutput, data, size)) return 0;
    RAID_SUPERBLOCK sb = {};
    (void)DRAVRaidSuperblockGet("/dev/sda3", &sb);
    return 0;
}
