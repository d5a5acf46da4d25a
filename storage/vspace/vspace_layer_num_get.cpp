/*
 * Builds the bit mask of the layers a space has: its entry is found by the space path, and each
 * layer whose item holds a device adds its type bit. A space without an entry gives mask 0 and
 * success.
 */
#include "storage/vspace/vspace_internal.h"

int DRAVVirtualSpaceLayerNumGet(const SPACE_INFO *pSpace, int *pMask) {
    using namespace drav::vspace;
    if (pSpace == nullptr || pMask == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    *pMask = 0;
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(512));
    if (hash == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    const VSPACE_LAYER_KEY key = {nullptr, pSpace->szPath};
    if (DRAVVirtualSpaceLayerGet(kStatusFile, &key, qlibc::InOut(hash), nullptr) != 0) {
        // A space without layers has no entry.
        if (QLIBCErrGet() == QLIBC_E_NOTFOUND) return 0;
        QLIBC_LOG(LOG_ERR, "Failed to get space info " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    for (const Layer &l : kLayers) {
        const char *dev = QLIBCSzHashGetValue(hash.get(), l.name);
        // An item that is there but empty counts as no layer.
        if (dev != nullptr && dev[0] != '\0') *pMask |= l.type;
    }
    return 0;
}
