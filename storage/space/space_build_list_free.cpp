/*
 * Frees a chain of build records with the two lists each one owns; null is an empty chain.
 */
#include <cstdlib>

#include "storage/space/space_internal.h"

void DRAVSpaceBuildListFree(SPACE_BUILD *pList) {
    while (pList != nullptr) {
        SPACE_BUILD *next = pList->pNext;
        QLIBCSzListFree(pList->pBuildingDevices);
        QLIBCSzListFree(pList->pDisks);
        free(pList);
        pList = next;
    }
}
