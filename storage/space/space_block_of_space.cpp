/*
 * Reads, writes and removes the DRAV block of a space by way of its member disks. Reading walks
 * the arrays and stops at the first disk that yields a block, while writing and removing first
 * gather the whole disks into one list and pass that list on in a single call. A space with the
 * partition layout skips the array walk and uses its own path instead.
 */
#include "storage/space/space_internal.h"

namespace {

// cbMax is the longest name wanted, without the terminator. It must stay below 64: the partition
// layout passes 63, which with the added 1 uses the 64-byte buffer to the full.
bool PushWhole(const char *szPath, size_t cbMax, QLIBSZLIST **ppDisks) {
    char whole[64];
    if (DRAVDiskPartitionNumRemove(szPath, whole, static_cast<int>(cbMax) + 1) != 0) return false;
    // Partitions of one disk may belong to several arrays; the disk is listed once, and a repeat
    // counts as success.
    if (QLIBCSzListFind(*ppDisks, whole) >= 0) return true;
    return QLIBCSzListPush(ppDisks, whole) >= 0;
}

// The space's whole disks into a new list; false after logging.
bool SpaceDisks(const SPACE_INFO *pSpace, qlibc::SzListPtr *pDisks) {
    pDisks->reset(QLIBCSzListAlloc(128));
    if (!*pDisks) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc space disks, errno=0x%X", QLIBCErrGet());
        return false;
    }
    // Zero disks is a failure here too, so a block is never set or removed with an empty list.
    if (DRAVSpaceDiskEnum(pSpace, qlibc::InOut(*pDisks)) <= 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum disks of space '%s'", pSpace->szPath);
        return false;
    }
    return true;
}

}  // namespace

// The list must already be allocated. The count returned is that of the whole list, so items the
// caller put in beforehand are included; after -1 the disks pushed so far stay in it.
int DRAVSpaceDiskEnum(const SPACE_INFO *pSpace, QLIBSZLIST **ppDisks) {
    if (pSpace == nullptr || ppDisks == nullptr || *ppDisks == nullptr) return -1;
    (void)QLIBCSzListSort(*ppDisks, QLIBC_SZLIST_SORT_BYTE);
    if (pSpace->layoutKind == DRAV_SPACE_LAYOUT_PARTITION) {
        if (!PushWhole(pSpace->szPath, 63, ppDisks)) return -1;
        return (*ppDisks)->nItem;
    }
    for (const RAID_LIST *r = pSpace->pRaidList; r != nullptr; r = r->next) {
        if (r->info == nullptr) continue;
        for (const RAID_DISK *d = r->info->disks; d != nullptr; d = d->next)
            if (!PushWhole(d->path, 31, ppDisks)) return -1;
    }
    return (*ppDisks)->nItem;
}

int DRAVSpaceRaidBlockGet(const RAID_INFO *pRaid, DRAV_BLOCK *pBlock) {
    if (pRaid == nullptr || pBlock == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    for (const RAID_DISK *d = pRaid->disks; d != nullptr; d = d->next) {
        int rc = DRAVSpaceDiskBlockGet(d->path, pBlock);
        if (rc == 1) return 1;
        // An unreadable disk is logged and passed over, since another member may still hold the
        // block. A result of 0 can therefore also mean that reads failed.
        if (rc < 0) QLIBC_LOG(LOG_ERR, "Failed to get DRAV-block of '%s'", d->path);
    }
    return 0;
}

int DRAVSpaceBlockGet(const SPACE_INFO *pSpace, DRAV_BLOCK *pBlock) {
    if (pSpace == nullptr || pBlock == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (pSpace->layoutKind == DRAV_SPACE_LAYOUT_PARTITION)
        return DRAVSpaceDiskBlockGet(pSpace->szPath, pBlock);
    for (const RAID_LIST *r = pSpace->pRaidList; r != nullptr; r = r->next) {
        if (r->info == nullptr) continue;
        int rc = DRAVSpaceRaidBlockGet(r->info, pBlock);
        if (rc == 1) return 1;
        if (rc < 0) QLIBC_LOG(LOG_ERR, "failed to get RAID block of [%s]", r->info->path);
    }
    return 0;
}

int DRAVSpaceBlockSet(const SPACE_INFO *pSpace, const DRAV_BLOCK *pBlock) {
    if (pSpace == nullptr || pBlock == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    qlibc::SzListPtr disks;
    if (!SpaceDisks(pSpace, &disks)) return -1;
    if (DRAVSpaceDiskBlockSet(disks.get(), pBlock) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to set disk block of space '%s'", pSpace->szPath);
        return -1;
    }
    return 0;
}

int DRAVSpaceBlockRemove(const SPACE_INFO *pSpace) {
    if (pSpace == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    qlibc::SzListPtr disks;
    if (!SpaceDisks(pSpace, &disks)) return -1;
    if (DRAVSpaceDiskBlockRemove(disks.get()) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to remove drav-block of space '%s'", pSpace->szPath);
        return -1;
    }
    return 0;
}
