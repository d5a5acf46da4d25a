#include "disk/enclosure/enclosure_internal.h"

int EnclosureModelPhySlotGet(int modelId, int phyId) {
    using namespace drav::enclosure;
    const ModelTable *row = ModelTableGet(modelId);
    if (row == nullptr || phyId < 0 || phyId >= kPhyMapLen) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    return row->phyMap[phyId];
}
