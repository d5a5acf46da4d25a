/*
 * Adds an array record to a list in a new node, which takes over the record; on failure the caller
 * still owns it. The first node stays the head and later ones go right behind it, so pushing A, B,
 * C gives A, C, B.
 */
#include <cstdlib>

#include "storage/raid/raid_internal.h"

int DRAVRaidListPush(RAID_LIST **ppList, RAID_INFO *pInfo) {
    if (!QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList") ||
        !QLIBC_CHECK_ARG(pInfo != nullptr, "((void *)0) != pInfo"))
        return -1;
    auto *pNode = static_cast<RAID_LIST *>(calloc(1, sizeof(RAID_LIST)));
    if (pNode == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate, errno=%m");
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    pNode->info = pInfo;
    if (*ppList == nullptr) {
        *ppList = pNode;
    } else {
        // The head stays where it is: it carries the list's reference count.
        pNode->next = (*ppList)->next;
        (*ppList)->next = pNode;
    }
    return 0;
}
