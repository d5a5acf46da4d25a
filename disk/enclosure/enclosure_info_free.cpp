/*
 * Frees an enclosure record and its three arrays, each a separate allocation.
 */
#include <cstdlib>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureInfoFree(ENCLOSURE_INFO *pInfo) {
    if (pInfo == nullptr) return -1;
    free(pInfo->pDisks);
    free(pInfo->pCaches);
    free(pInfo->ports);
    free(pInfo);
    return 0;
}
