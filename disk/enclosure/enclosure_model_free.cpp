/*
 * Frees a model and its three arrays; arrays that are still null do no harm.
 */
#include <cstdlib>

#include "disk/enclosure/enclosure_internal.h"

int EnclosureModelFree(ENCLOSURE_MODEL *pModel) {
    if (pModel == nullptr) return -1;
    free(pModel->pPhyMap);
    free(pModel->pSlotValues);
    free(pModel->pPortDirections);
    free(pModel);
    return 0;
}
