/*
 * Counts the members whose state shares at least one bit with the mask, so a mask may combine
 * several states.
 */
#include "storage/raid/raid_internal.h"

int DRAVRaidDiskCount(const RAID_DISK *pList, int mask) {
    if (!QLIBC_CHECK_ARG(pList != nullptr, "((void *)0) != pList")) return 0;
    int n = 0;
    for (; pList != nullptr; pList = pList->next) {
        if (pList->state & mask) ++n;
    }
    return n;
}
