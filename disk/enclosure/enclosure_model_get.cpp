#include <cstdlib>
#include <cstring>

#include "disk/enclosure/enclosure_internal.h"

int EnclosureModelGet(int modelId, ENCLOSURE_MODEL **ppModel) {
    using namespace drav::enclosure;
    if (!QLIBC_CHECK_ARG(ppModel != nullptr, "((void *)0) != ppModel")) return -1;
    const ModelSpec *spec = ModelSpecGet(modelId);
    if (spec == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    constexpr int kSlotValues = 12;
    auto *model = static_cast<ENCLOSURE_MODEL *>(calloc(1, sizeof(ENCLOSURE_MODEL)));
    if (model != nullptr) {
        model->pPhyMap = static_cast<int *>(calloc(kPhyMapLen, sizeof(int)));
        model->pSlotValues = static_cast<int *>(calloc(kSlotValues, sizeof(int)));
        model->pPortDirections = static_cast<int *>(calloc(spec->portCount, sizeof(int)));
    }
    if (model == nullptr || model->pPhyMap == nullptr || model->pSlotValues == nullptr ||
        model->pPortDirections == nullptr) {
        EnclosureModelFree(model);
        QLIBC_ERR(QLIBC_E_NOMEM);
        return -1;
    }
    model->phyMapLen = kPhyMapLen;
    memcpy(model->modelConst, spec->modelConst, sizeof(model->modelConst));
    model->diskCount = spec->diskCount;
    model->portCount = spec->portCount;
    model->kind = spec->kind;
    model->szModel = spec->szPrefix;
    model->isHead = spec->isHead;
    model->slotValueCount = kSlotValues;
    model->cacheCount = spec->cacheCount;
    memcpy(model->pPhyMap, spec->phyMap, sizeof(spec->phyMap));
    // The disk phys are the last twelve of the map.
    memcpy(model->pSlotValues, spec->phyMap + kPhyMapLen - kSlotValues, kSlotValues * sizeof(int));
    memcpy(model->pPortDirections, spec->portDirections,
           sizeof(int) * static_cast<size_t>(spec->portCount));
    *ppModel = model;
    return 0;
}
