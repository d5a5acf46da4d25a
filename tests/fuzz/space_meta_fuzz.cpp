// The space status file over any content: every record, a filtered read, the
// records of one path, and the file written back from what was read.
#include "drav_space.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::MakeDirs("/tmp/space");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput("/tmp/space/space_meta.status", data, size)) return 0;
    SPACE_META *pAll = nullptr;
    int n = DRAVSpaceMetaEnum(nullptr, &pAll);
    const SPACE_META_FILTER byId = {nullptr, "reuse_2", nullptr};
    SPACE_META *pSome = nullptr, *pFound = nullptr;
    (void)DRAVSpaceMetaEnum(&byId, &pSome);
    (void)DRAVSpaceMetaSearch(&byId, pAll, &pFound);
    DRAVSpaceMetaListFree(pSome);
    SPACE_META *pOne = nullptr;
    (void)DRAVSpaceMetaGet("/dev/md2", &pOne);
    DRAVSpaceMetaListFree(pOne);
    if (n > 0) (void)DRAVSpaceMetaDump2File(pAll);
    DRAVSpaceMetaListFree(pAll);
    return 0;
}
