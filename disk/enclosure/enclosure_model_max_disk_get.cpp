/*
 * Returns the disk count from a model's table row; an unknown id fails.
 */
#include "disk/enclosure/enclosure_internal.h"

int EnclosureModelMaxDiskGet(int modelId) {
    const drav::enclosure::ModelTable *row = drav::enclosure::ModelTableGet(modelId);
    if (row == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    return row->diskCount;
}
