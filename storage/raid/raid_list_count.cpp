/*
 * Counts the nodes that carry an array record; a null list gives -1, not 0.
 */
#include "storage/raid/raid_internal.h"

int DRAVRaidListCount(const RAID_LIST *pList) {
    if (!QLIBC_CHECK_ARG(pList != nullptr, "((void *)0) != pList")) return -1;
    int n = 0;
    for (; pList != nullptr; pList = pList->next) {
        if (pList->info != nullptr) ++n;
    }
    return n;
}
