#include "disk/enclosure/enclosure_internal.h"

int EnclosureModelMaxDiskGet(int modelId) {
    const drav::enclosure::ModelTable *row = drav::enclosure::ModelTableGet(modelId);
    if (row == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    return row->diskCount;
}
