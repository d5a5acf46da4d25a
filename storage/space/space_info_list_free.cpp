/*
 * Frees a whole chain of records, each with its group and arrays; null does nothing.
 */
#include <cstdlib>

#include "storage/space/space_internal.h"

void DRAVSpaceInfoListFree(SPACE_INFO *pList) {
    while (pList != nullptr) {
        SPACE_INFO *next = pList->pNext;
        (void)DRAVLvmVgInfoFree(pList->pVg);
        DRAVRaidListFree(pList->pRaidList);
        free(pList);
        pList = next;
    }
}
