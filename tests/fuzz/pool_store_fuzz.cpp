// A pool's metadata store over any content: opened with its header check, its
// entries enumerated and looked up, and an addition, an update and a removal.
#include "core/qlibc.h"
#include "drav_space.h"
#include "fuzz_input.h"

namespace {
constexpr char kVg[] = "/dev/vg1";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::MakeDirs(kVg);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput("/dev/vg1/drav_vg_reserved_area", data, size)) return 0;
    QLIBSZHASH *hash = QLIBCSzHashAlloc(0);
    (void)DRAVSpacePoolMetaEnum(kVg, &hash);
    QLIBCSzHashFree(hash);
    char buf[1024];
    const POOL_META_QUERY byKey = {"iscsi_0", nullptr}, byValue = {nullptr, "lun"};
    (void)DRAVSpacePoolMetaGet(kVg, &byKey, buf, sizeof(buf));
    (void)DRAVSpacePoolMetaGet(kVg, &byValue, buf, 4);
    POOL_META meta = {};
    POOL_META_OPS ops = {};
    if (DRAVSpacePoolMetaOpen(kVg, 2, &meta, &ops) == 0) {
        (void)ops.fnMetaAdd(&meta, "fuzz_key", "fuzz value");
        (void)ops.fnMetaUpdate(&meta, "iscsi_0", "changed");
        (void)ops.fnMetaGetKey(&meta, "changed", buf, sizeof(buf));
        DRAVSpacePoolMetaClose(&meta);
    }
    (void)DRAVSpacePoolMetaDelete(kVg, "fuzz_key");
    return 0;
}
