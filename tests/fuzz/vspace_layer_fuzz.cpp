// The virtual-space layer status file over any content: the look-ups by key
// and by space, the layers of a space and their paths, and a rewrite of one
// entry that keeps the others.
#include <cstring>

#include "core/qlibc.h"
#include "drav_space.h"
#include "drav_vspace.h"
#include "fuzz_input.h"

namespace {
// Only DRAVVirtualSpaceLayerGet is handed this path; the other layer calls below take no file
// argument.
constexpr char kStatus[] = "/tmp/vspace_layer.status";
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::MakeDirs("/etc/space");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (!fuzz::WriteInput(kStatus, data, size)) return 0;
    // Each key fills one field and leaves the other null, so the first pass searches by key and
    // the second by space.
    const VSPACE_LAYER_KEY keys[] = {{"uuid-1", nullptr}, {nullptr, "/dev/md2"}};
    for (const VSPACE_LAYER_KEY &key : keys) {
        // The hash and the list are new for each key and go in by address, so the call may change
        // either pointer; both are released whatever it returns.
        QLIBSZHASH *hash = QLIBCSzHashAlloc(0);
        VSPACE_LAYER_ENTRY *list = nullptr;
        (void)DRAVVirtualSpaceLayerGet(kStatus, &key, &hash, &list);
        DRAVVirtualSpaceLayerListFree(&list);
        QLIBCSzHashFree(hash);
    }
    SPACE_INFO *pSpace = DRAVSpaceInfoAlloc();
    if (pSpace != nullptr) {
        strcpy(pSpace->szPath, "/dev/md2");
        strcpy(pSpace->szReference, "/volume1");
        int mask = 0;
        (void)DRAVVirtualSpaceLayerNumGet(pSpace, &mask);
        DRAVSpaceInfoListFree(pSpace);
    }
    // The two path look-ups share one buffer, the second overwriting the first, as their text is
    // not checked.
    char path[256], space[256];
    const VSPACE_LAYER_REF byRef = {"/volume1", nullptr}, bySpace = {nullptr, "/dev/md2"};
    (void)DRAVVirtualSpaceLayerPathGet(DRAV_VSPACE_LAYER_HA, &byRef, path, sizeof(path));
    (void)DRAVVirtualSpaceLayerPathGet(DRAV_VSPACE_LAYER_FCACHE, &bySpace, path, sizeof(path));
    (void)DRAVVirtualSpaceLayerSpacePathGet("/dev/drbd2", space, sizeof(space));
    // The set and the delete come last so that the look-ups above meet the input before an entry
    // is changed. The hash is still released here after the set.
    QLIBSZHASH *entry = QLIBCSzHashAlloc(0);
    (void)QLIBCSzHashSetValue(&entry, "SPACE", "/dev/md9");
    (void)QLIBCSzHashSetValue(&entry, "HA", "/dev/drbd9");
    (void)DRAVVirtualSpaceLayerSet("uuid-9", entry);
    QLIBCSzHashFree(entry);
    (void)DRAVVirtualSpaceLayerDelete("uuid-1", 0);
    return 0;
}
