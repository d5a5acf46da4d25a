/*
 * Frees a volume list node by node; an empty list is fine.
 */
#include <cstdlib>

#include "storage/storage_internal.h"

void DRAVVolInfoListFree(DRAVVOLINFOLIST *pList) {
    while (pList != nullptr) {
        DRAVVOLINFOLIST *next = pList->next;
        free(pList);
        pList = next;
    }
}
