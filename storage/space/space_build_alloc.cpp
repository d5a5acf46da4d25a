/*
 * Creates a zeroed build record with its two empty lists, giving the caller either the complete
 * record or null.
 */
#include <cstdlib>

#include "storage/space/space_internal.h"

SPACE_BUILD *DRAVSpaceBuildAlloc(void) {
    auto *p = static_cast<SPACE_BUILD *>(calloc(1, sizeof(SPACE_BUILD)));
    if (p == nullptr) {
        QLIBC_LOG(LOG_DEBUG, "Failed to alloc space building object, errno=%m");
        return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    }
    p->pBuildingDevices = QLIBCSzListAlloc(64);
    p->pDisks = QLIBCSzListAlloc(64);
    if (p->pBuildingDevices == nullptr || p->pDisks == nullptr) {
        QLIBC_LOG(LOG_DEBUG, "Failed to alloc space building device, errno=0x%X", QLIBCErrGet());
        // The zeroed pNext makes this record a list of one, so the free stops after it.
        DRAVSpaceBuildListFree(p);
        return nullptr;
    }
    return p;
}
