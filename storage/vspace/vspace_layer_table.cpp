/*
 * Holds the table of layer operations and the lookups over it, through which a layer is reached by
 * its type. The rows stand from the bottom of the stack to the top: HA, snapshot origin, flash
 * cache. Walks stop at the row of type 0, so a new row goes before that one, at its place in the
 * stack. A NULL function marks an operation the layer lacks, and the lookups here test for it.
 */
#include "storage/vspace/vspace_layer_ops.h"

namespace drav::vspace {

// The cells are matched by position, so their order must follow VSPACE_LAYER_OPS. The two cells
// after unload are change and resize: HA and snapshot origin have only resize, flash cache only
// change.
const VSPACE_LAYER_OPS kOps[] = {
    {DRAV_VSPACE_LAYER_HA, "HA", HA_Create, HA_Delete, HA_Load, HA_UnLoad, nullptr, HA_Resize,
     HA_Status, HA_Init, HA_CanDo, HA_IsSupport, HA_ConfSearch, HA_ConfGet, HA_ConfFree, nullptr},
    {DRAV_VSPACE_LAYER_SNAPSHOT_ORG, "SNAPSHOT_ORG", SnapshotOrg_Create, SnapshotOrg_Delete,
     SnapshotOrg_Load, SnapshotOrg_UnLoad, nullptr, SnapshotOrg_Resize, SnapshotOrg_Status,
     SnapshotOrg_Init, SnapshotOrg_CanDo, SnapshotOrg_IsSupport, SnapshotOrg_ConfSearch,
     SnapshotOrg_ConfGet, SnapshotOrg_ConfFree, nullptr},
    {DRAV_VSPACE_LAYER_FCACHE, "FCACHE", FlashCache_Create, FlashCache_Delete, FlashCache_Load,
     FlashCache_UnLoad, FlashCache_Change, nullptr, FlashCache_Status, FlashCache_Init,
     FlashCache_CanDo, FlashCache_IsSupport, FlashCache_ConfSearch, FlashCache_ConfGet,
     FlashCache_ConfFree, FlashCache_Extra},
    {0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The search gets the space in first and the handle in second, and only a result of 1 counts as
// found. *pHandle is set even when NULL is returned, so the caller frees it either way, once it is
// done with the configuration.
void *ConfFind(const VSPACE_LAYER_OPS &ops, SPACE_INFO *pSpace, void **pHandle) {
    *pHandle = ops.fnLayerConfGet != nullptr ? ops.fnLayerConfGet() : nullptr;
    void *found = nullptr;
    const VSPACE_LAYER_PARAM req = {pSpace, *pHandle, nullptr};
    if (ops.fnLayerConfSearch == nullptr || ops.fnLayerConfSearch(&req, &found) != 1)
        return nullptr;
    return found;
}

}  // namespace drav::vspace

using namespace drav::vspace;

const VSPACE_LAYER_OPS *VSpaceImplGet(int type) {
    for (const VSPACE_LAYER_OPS *row = kOps; row->type != 0; ++row)
        if (row->type == type) return row;
    QLIBC_LOG(LOG_ERR, "Not found implementation of %d", type);
    return nullptr;
}

// Says nothing about an unknown type, where VSpaceImplGet logs an error.
const char *VSpaceLayerNameGet(int type) {
    for (const VSPACE_LAYER_OPS *row = kOps; row->type != 0; ++row)
        if (row->type == type) return row->name;
    return nullptr;
}

void *VSpaceLayerConfGet(int type) {
    const VSPACE_LAYER_OPS *row = VSpaceImplGet(type);
    return row != nullptr && row->fnLayerConfGet != nullptr ? row->fnLayerConfGet() : nullptr;
}

void *VSpaceLayerConfSearch(int type, const VSPACE_LAYER_PARAM *pParam) {
    if (pParam == nullptr || pParam->first == nullptr) {
        QLIBC_LOG(LOG_ERR, "BAD PARAMETERS");
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    }
    const VSPACE_LAYER_OPS *row = VSpaceImplGet(type);
    void *found = nullptr;
    if (row == nullptr || row->fnLayerConfSearch == nullptr ||
        row->fnLayerConfSearch(pParam, &found) != 1)
        return nullptr;
    return found;
}

void VSpaceLayerConfFree(int type, void *pHandle) {
    if (pHandle == nullptr) return;
    const VSPACE_LAYER_OPS *row = VSpaceImplGet(type);
    if (row != nullptr && row->fnLayerConfFree != nullptr) row->fnLayerConfFree(pHandle);
}

// One present layer without a resize function is enough for 0. HA with snapshot origin gives 1,
// flash cache added to them gives 0, and an empty mask gives 1.
int VSpaceLayerIsResizable(int mask) {
    for (const VSPACE_LAYER_OPS *row = kOps; row->type != 0; ++row)
        if ((mask & row->type) != 0 && row->fnLayerResize == nullptr) return 0;
    return 1;
}

// Called once for each layer of a walk; *pReached carries the state between calls and must be 0
// before the first. For the walk HA, SNAPSHOT_ORG, FCACHE with target SNAPSHOT_ORG, the results
// are 0 1 0 in stage 1, 1 1 0 in stage 2 and 0 0 1 in stage 3. Walked from the top down, stages 2
// and 3 pick the other side of the target.
int VSpaceStageStep(int stage, int type, int target, int *pReached, int *pResult) {
    if (pReached == nullptr || pResult == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad Parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    switch (stage) {
        case 1:  // the target only
            *pResult = type == target;
            if (type == target) *pReached = 1;
            return 0;
        case 2:  // everything up to the target
            *pResult = *pReached == 0;
            if (type == target) *pReached = 1;
            return 0;
        // The result is taken before the target sets *pReached, which leaves the target itself
        // out.
        case 3:  // the layers after the target
            *pResult = *pReached != 0;
            if (type == target) *pReached = 1;
            return 0;
        default:
            QLIBC_LOG(LOG_ERR, "Unknown stage");
            return QLIBC_FAIL(QLIBC_E_PARAM);
    }
}
