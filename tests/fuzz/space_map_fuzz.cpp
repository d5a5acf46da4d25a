// The space map reader over any file.
#include "drav_space.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr char kPath[] = "/tmp/fuzz_space_mapping.xml";
    if (!fuzz::WriteInput(kPath, data, size)) return 0;
    // The parse result is ignored, so the list is freed after a failure too and must start out
    // null.
    SPACE_INFO *list = nullptr;
    (void)DRAVSpaceMapFileParse(kPath, &list);
    DRAVSpaceInfoListFree(list);
    return 0;
}
