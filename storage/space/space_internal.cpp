/*
 * Carries the status from one space record to another and appends arrays in order.
 */
#include "storage/space/space_internal.h"

#include <cstddef>

namespace drav::space {

void StatusBlockTake(SPACE_INFO *pDst, const SPACE_INFO *pSrc) {
    const uint32_t ownFlags = pDst->statusFlags;
    // The block is copied as a range of bytes, so moving a field into or out of it in the struct
    // changes what is taken.
    constexpr size_t from = offsetof(SPACE_INFO, statusFlags);
    constexpr size_t to = offsetof(SPACE_INFO, buildPid) + sizeof(pSrc->buildPid);
    memcpy(reinterpret_cast<char *>(pDst) + from, reinterpret_cast<const char *>(pSrc) + from,
           to - from);
    if (static_cast<int32_t>(pSrc->statusFlags) <= 0) pDst->statusFlags = ownFlags;
}

int RaidListAppend(RAID_LIST **ppList, RAID_INFO *pInfo) {
    const bool empty = *ppList == nullptr;
    if (DRAVRaidListPush(ppList, pInfo) != 0) return -1;
    if (empty) return 0;
    // The push has put the new array second: adding C to A, B gives A, C, B. It is unlinked and
    // moved to the end, giving A, B, C; with two nodes it is last already.
    RAID_LIST *head = *ppList, *node = head->next;
    if (node == nullptr || node->next == nullptr) return 0;
    head->next = node->next;
    RAID_LIST *tail = head;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = node;
    node->next = nullptr;
    return 0;
}

}  // namespace drav::space
