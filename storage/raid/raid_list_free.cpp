/*
 * Gives up one reference to a list, and frees the nodes with their array records when no other
 * remains.
 */
#include <cstdlib>

#include "storage/raid/raid_internal.h"

void DRAVRaidListFree(RAID_LIST *pList) {
    if (pList == nullptr) return;
    // The head from DRAVRaidListPush starts at 0, which frees at once just as 1 does.
    if (pList->references > 1) {
        --pList->references;
        return;
    }
    while (pList != nullptr) {
        RAID_LIST *pNext = pList->next;
        DRAVRaidInfoFree(pList->info);
        free(pList);
        pList = pNext;
    }
}
