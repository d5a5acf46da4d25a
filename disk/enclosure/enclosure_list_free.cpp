/*
 * Frees a whole enclosure list, each node together with its record; a null list returns -1.
 */
#include <cstdlib>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureListFree(ENCLOSURE_LIST *pList) {
    if (pList == nullptr) return -1;
    while (pList != nullptr) {
        // Read before the node is freed.
        ENCLOSURE_LIST *next = pList->next;
        if (pList->info != nullptr) DRAVEnclosureInfoFree(pList->info);
        free(pList);
        pList = next;
    }
    return 0;
}
