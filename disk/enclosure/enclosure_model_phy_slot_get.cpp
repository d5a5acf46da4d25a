/*
 * Looks up one phy in a model's map; phyId must be from 0 to kPhyMapLen - 1.
 */
#include "disk/enclosure/enclosure_internal.h"

int EnclosureModelPhySlotGet(int modelId, int phyId) {
    using namespace drav::enclosure;
    const ModelTable *row = ModelTableGet(modelId);
    if (row == nullptr || phyId < 0 || phyId >= kPhyMapLen) return QLIBC_FAIL(QLIBC_E_PARAM);
    return row->phyMap[phyId];
}
