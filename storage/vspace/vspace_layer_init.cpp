/*
 * Resets a hash the caller has already allocated to the bare entry of a space: "REFERENCE" and
 * "SPACE", with no layer.
 */
#include "storage/vspace/vspace_internal.h"

int DRAVVirtualSpaceLayerInit(const SPACE_INFO *pSpace, QLIBSZHASH **ppHash) {
    if (pSpace == nullptr || ppHash == nullptr || *ppHash == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    QLIBCSzHashRemoveAll(*ppHash);
    if (QLIBCSzHashSetValue(ppHash, "REFERENCE", pSpace->szReference) < 0 ||
        QLIBCSzHashSetValue(ppHash, "SPACE", pSpace->szPath) < 0)
        return -1;
    return 0;
}
