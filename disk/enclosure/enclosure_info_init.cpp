/*
 * Allocates an enclosure record for a model: looks the model up, makes zeroed disk, cache and port
 * arrays of its counts and copies its constants. *ppInfo is set only on success, and the record is
 * then the caller's to release with DRAVEnclosureInfoFree.
 */
#include <cstdlib>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureInfoInit(ENCLOSURE_INFO **ppInfo, int modelId) {
    if (!QLIBC_CHECK_ARG(ppInfo != nullptr, "((void *)0) != ppInfo")) return -1;
    ENCLOSURE_MODEL *model = nullptr;
    if (EnclosureModelGet(modelId, &model) != 0) return -1;
    auto *info = static_cast<ENCLOSURE_INFO *>(calloc(1, sizeof(ENCLOSURE_INFO)));
    bool ok = info != nullptr;
    if (ok) {
        // Arrays of no entries stay NULL.
        if (model->diskCount > 0)
            ok = (info->pDisks = static_cast<int *>(calloc(model->diskCount, sizeof(int)))) !=
                 nullptr;
        if (ok && model->cacheCount > 0)
            ok = (info->pCaches = static_cast<int *>(calloc(model->cacheCount, sizeof(int)))) !=
                 nullptr;
        if (ok && model->portCount > 0)
            ok = (info->ports = static_cast<ENCLOSURE_PORT *>(
                      calloc(model->portCount, sizeof(ENCLOSURE_PORT)))) != nullptr;
    }
    if (!ok) {
        // calloc left the arrays not reached yet null, so a half-built record can go through the
        // normal free.
        if (info != nullptr) DRAVEnclosureInfoFree(info);
        EnclosureModelFree(model);
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    for (int i = 0; i < model->portCount; i++) {
        info->ports[i].valid = 1;
        info->ports[i].direction = model->pPortDirections[i];
    }
    // The counts are stored only now, when each array they describe exists.
    info->diskCount = model->diskCount;
    info->cacheCount = model->cacheCount;
    info->portCount = model->portCount;
    info->isHead = model->isHead;
    info->kind = model->kind;
    info->modelConst1 = model->modelConst[0];
    info->modelConst2 = model->modelConst[1];
    info->modelConst3 = model->modelConst[2];
    info->modelConst4 = model->modelConst[3];
    // Nothing in info points into the model, so it is released on success too.
    EnclosureModelFree(model);
    *ppInfo = info;
    return 0;
}
