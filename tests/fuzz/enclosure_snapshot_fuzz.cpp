// The enclosure snapshot reader over any file at its path.
#include "drav_enclosure.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput("/tmp/.encSnapShot", data, size)) return 0;
    ENCLOSURE_LIST *list = nullptr;
    if (DRAVEnclosureListSnapshotGet(&list) == 0) (void)DRAVEnclosureListSnapshotFree(list);
    return 0;
}
