/*
 * Frees a whole member list, reading each next pointer before its node is released.
 */
#include <cstdlib>

#include "storage/raid/raid_internal.h"

void DRAVRaidDiskListFree(RAID_DISK *pList) {
    while (pList != nullptr) {
        RAID_DISK *pNext = pList->next;
        free(pList);
        pList = pNext;
    }
}
