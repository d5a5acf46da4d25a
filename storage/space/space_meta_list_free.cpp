/*
 * Frees a whole list, reading pNext before its record goes.
 */
#include <cstdlib>

#include "storage/space/space_internal.h"

void DRAVSpaceMetaListFree(SPACE_META *pList) {
    while (pList != nullptr) {
        SPACE_META *next = pList->pNext;
        free(pList);
        pList = next;
    }
}
