#include "disk/enclosure/enclosure_internal.h"

int EnclosureModelMaxDiskGet(int modelId) {
    const drav::enclosure::ModelSpec *spec = drav::enclosure::ModelSpecGet(modelId);
    if (spec == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    return spec->diskCount;
}
