/*
 * Builds a heap copy of one row of the model table, with separate arrays for the phy map, the slot
 * values and the port directions. The caller owns the result and releases it with
 * EnclosureModelFree. An unknown id fails with QLIBC_E_PARAM, and *ppModel is written only on
 * success.
 */
#include <cstdlib>
#include <cstring>

#include "disk/enclosure/enclosure_internal.h"

int EnclosureModelGet(int modelId, ENCLOSURE_MODEL **ppModel) {
    using namespace drav::enclosure;
    if (!QLIBC_CHECK_ARG(ppModel != nullptr, "((void *)0) != ppModel")) return -1;
    const ModelTable *row = ModelTableGet(modelId);
    if (row == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    constexpr int kSlotValues = 12;
    // Zeroed, so that after a failed allocation the missing arrays are null and EnclosureModelFree
    // can take the partial model.
    auto *model = static_cast<ENCLOSURE_MODEL *>(calloc(1, sizeof(ENCLOSURE_MODEL)));
    if (model != nullptr) {
        model->pPhyMap = static_cast<int *>(calloc(kPhyMapLen, sizeof(int)));
        model->pSlotValues = static_cast<int *>(calloc(kSlotValues, sizeof(int)));
        model->pPortDirections = static_cast<int *>(calloc(row->portCount, sizeof(int)));
    }
    if (model == nullptr || model->pPhyMap == nullptr || model->pSlotValues == nullptr ||
        model->pPortDirections == nullptr) {
        EnclosureModelFree(model);
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    model->phyMapLen = kPhyMapLen;
    memcpy(model->modelConst, row->modelConst, sizeof(model->modelConst));
    model->diskCount = row->diskCount;
    model->portCount = row->portCount;
    model->kind = row->kind;
    // Only the pointer is copied: the text stays with the table, and EnclosureModelFree leaves it
    // alone.
    model->szModel = row->szPrefix;
    model->isHead = row->isHead;
    model->slotValueCount = kSlotValues;
    model->cacheCount = row->cacheCount;
    // The length is that of the row's array, so it must not exceed the kPhyMapLen ints allocated
    // above.
    memcpy(model->pPhyMap, row->phyMap, sizeof(row->phyMap));
    // The disk phys are the last twelve of the map.
    memcpy(model->pSlotValues, row->phyMap + kPhyMapLen - kSlotValues, kSlotValues * sizeof(int));
    memcpy(model->pPortDirections, row->portDirections,
           sizeof(int) * static_cast<size_t>(row->portCount));
    *ppModel = model;
    return 0;
}
