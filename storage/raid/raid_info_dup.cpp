/*
 * Copies an array record together with its member list, so that each can be freed without harming
 * the other's members. Null comes back for a null input as well as for a failed allocation.
 */
#include <cstdlib>
#include <cstring>

#include "storage/raid/raid_internal.h"

RAID_INFO *DRAVRaidInfoDup(const RAID_INFO *pInfo) {
    if (pInfo == nullptr) return nullptr;
    auto *pCopy = static_cast<RAID_INFO *>(malloc(sizeof(RAID_INFO)));
    if (pCopy == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to alloc, errno=%m");
        return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    }
    memcpy(pCopy, pInfo, sizeof(RAID_INFO));
    // After the memcpy the copy still points at the source's members. Without this reset,
    // DRAVRaidInfoFree on the failure path below would free the source's list.
    pCopy->disks = nullptr;
    // Each copied member goes in front, so the copy runs in reverse order.
    for (const RAID_DISK *p = pInfo->disks; p != nullptr; p = p->next) {
        auto *pDisk = static_cast<RAID_DISK *>(malloc(sizeof(RAID_DISK)));
        if (pDisk == nullptr) {
            QLIBC_LOG(LOG_ERR, "failed to alloc, errno=%m");
            QLIBC_ERR(QLIBC_E_NOMEM);
            DRAVRaidInfoFree(pCopy);
            return nullptr;
        }
        memcpy(pDisk, p, sizeof(RAID_DISK));
        pDisk->next = pCopy->disks;
        pCopy->disks = pDisk;
    }
    return pCopy;
}
