#include "disk/enclosure/enclosure_internal.h"

int EnclosureModelPhySlotGet(int modelId, int phyId) {
    using namespace drav::enclosure;
    const ModelSpec *spec = ModelSpecGet(modelId);
    if (spec == nullptr || phyId < 0 || phyId >= kPhyMapLen) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    return spec->phyMap[phyId];
}
