// What the partitioning tool lists, any text (a stand-in prints the input): the
// start, size and type of a partition read from it.
#include <cstdlib>

#include "drav_disk.h"
#include "fuzz_input.h"

namespace {
constexpr char kOutput[] = "/tmp/fuzz.out";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    if (!fuzz::InstallPrinter("/sbin/sfdisk", kOutput)) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput(kOutput, data, size)) return 0;
    unsigned long long start = 0;
    int type = 0;
    (void)RCPartitionConfigs(1, "/dev/sda", &start, &type);
    (void)RCPartitionConfigs(5, "sdb", nullptr, nullptr);
    return 0;
}
