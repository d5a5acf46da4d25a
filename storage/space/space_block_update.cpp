/*
 * Brings the DRAV block up to date on a space's present disks and on disks that are joining it.
 * The block is built afresh from the space, then its cross-ebox flag and, if asked, one RAID UUID
 * are changed in memory, and only then is it written out.
 */
#include <cstring>

#include "storage/space/space_internal.h"

// The UUID pair is optional, but an old UUID without a new one is refused.
int DRAVSpaceBlockUpdate(const SPACE_BLOCK_UPDATE *pUpdate) {
    if (pUpdate == nullptr || pUpdate->pSpace == nullptr || pUpdate->pNewDisks == nullptr ||
        (pUpdate->szOldUuid != nullptr && pUpdate->szNewUuid == nullptr)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const SPACE_BLOCK_UPDATE &u = *pUpdate;
    drav::SpaceBlockPtr block(DRAVSpaceBlockAlloc());
    if (block == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc for DRAV-Block");
        return -1;
    }
    qlibc::SzListPtr spaceDisks(QLIBCSzListAlloc(64));
    if (spaceDisks == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc list for RAID migrate");
        return -1;
    }
    qlibc::SzListPtr allDisks(QLIBCSzListAlloc(256));
    if (allDisks == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc list");
        return -1;
    }
    int n = DRAVSpaceDiskEnum(u.pSpace, qlibc::InOut(spaceDisks));
    if (n <= 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum space disk: ret=%d", n);
        return -1;
    }
    SPACE_BLOCK_INIT init = {};
    init.kind = DRAV_BLOCK_INIT_SPACE;
    init.pSpace = u.pSpace;
    init.szRaidPath = u.szRaidPath;
    init.pDiskList = spaceDisks.get();
    // A block that could not be made whole is not written over the stored ones.
    if (DRAVSpaceBlockInit(&init, block.get()) != 0) return -1;
    // The block was initialised from the present disks alone, so the flag is worked out again over
    // present and new disks together.
    const QLIBSZLIST *parts[] = {spaceDisks.get(), u.pNewDisks};
    for (const QLIBSZLIST *l : parts)
        for (int i = 0; i < l->nItem; ++i)
            if (QLIBCSzListPush(qlibc::InOut(allDisks), QLIBCSzListGet(l, i)) < 0) return -1;
    block->isCrossEbox = static_cast<uint32_t>(DRAVSpaceIsCrossEbox(allDisks.get()));
    if (u.szOldUuid != nullptr) {
        // An old UUID that the block does not hold is no error: the block is then written with its
        // UUIDs as they are.
        int at = QLIBCSzListFind(block->pRaidUuids, u.szOldUuid);
        if (at >= 0 && QLIBCSzListSet(&block->pRaidUuids, at, u.szNewUuid) < 0) {
            QLIBC_LOG(LOG_ERR, "Fail to update RAID UUID of dravblock");
            return -1;
        }
    }
    // The new disks come first, so a failure here returns before the space's present disks are
    // touched.
    if (DRAVSpaceDiskBlockSet(u.pNewDisks, block.get()) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to set disk drav block");
        return -1;
    }
    if (DRAVSpaceBlockSet(u.pSpace, block.get()) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to set space drav block");
        return -1;
    }
    return 0;
}
