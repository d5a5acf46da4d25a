/*
 * Fills a DRAV_BLOCK in memory from the source named by the request's kind: an existing space, a
 * new space's request, a new set of array UUIDs, a volume made before blocks existed, or a default
 * volume. DRAVSpaceBlockInit checks the inputs, sets magic and version, and hands the larger cases
 * to the Init helpers. The caller must bring a block whose UUID list is already allocated. After a
 * failure that block may be partly changed.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "storage/space/space_internal.h"

namespace {

// The UUID of an array appended to the block's list; false (logged).
bool AppendRaidUuid(const char *szRaidPath, DRAV_BLOCK *b) {
    constexpr int kUuidWidth = 64;
    char uuid[kUuidWidth] = {};
    int rc = DRAVRaidUUIDGet(szRaidPath, uuid, sizeof(uuid));
    // A result of 0, no such array, is refused too; otherwise an empty UUID would enter the list.
    if (rc != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to get RAID UUID: ret = %d", rc);
        return false;
    }
    return QLIBCSzListPush(&b->pRaidUuids, uuid) >= 0;
}

// The block's list is emptied before the copy, so pUuids must not be that same list.
bool ReplaceRaidUuids(const QLIBSZLIST *pUuids, DRAV_BLOCK *b) {
    QLIBCSzListRemoveAll(b->pRaidUuids);
    for (int i = 0; i < pUuids->nItem; ++i)
        if (QLIBCSzListPush(&b->pRaidUuids, QLIBCSzListGet(pUuids, i)) < 0) return false;
    return true;
}

// A text field of the request into the block's field of the same width.
template <size_t N>
void TakeText(char (&dst)[N], const char (&src)[N]) {
    // The length is bounded by N, since a request field may fill its whole width without a
    // terminator.
    qlibc::CopyCut(dst, std::string_view(src, strnlen(src, N)));
}

void TakeLvm(const DRAV_BLOCK_BODY &body, DRAV_BLOCK *b) {
    b->hasLvm = body.hasLvm;
    TakeText(b->szVgPath, body.szVgPath);
    TakeText(b->szVgUuid, body.szVgUuid);
    b->designedPvCount = body.designedPvCount;
}

// The block of a space that has none yet, from what the space is.
void FromSpace(const SPACE_INFO &sp, DRAV_BLOCK *b) {
    // The reset also wipes the magic that DRAVSpaceBlockInit has set, which is why InitForSpace
    // sets it again afterwards.
    DRAVSpaceBlockReset(b);
    b->type = sp.type;
    qlibc::CopyCut(b->szPath, sp.szReference);
    // A space without a volume group keeps the zeroed LVM fields of the reset.
    if (sp.pVg != nullptr) {
        b->hasLvm = 1;
        qlibc::CopyCut(b->szVgPath, sp.pVg->path);
        qlibc::CopyCut(b->szVgUuid, sp.pVg->uuid);
        b->designedPvCount = sp.pVg->designedPvCount;
    }
    // An array that cannot answer is left out; the others still describe the space.
    for (const RAID_LIST *r = sp.pRaidList; r != nullptr; r = r->next)
        if (r->info != nullptr) (void)AppendRaidUuid(r->info->path, b);
    // For volumes and LUNs the reuse id depends on the space path and the device path being the
    // same string. Where they differ, the id stays empty as the reset left it.
    const bool plain =
        (sp.type == DRAV_SPACE_TYPE_VOLUME || sp.type == DRAV_SPACE_TYPE_ISCSI_LUN) &&
        strcmp(sp.szPath, sp.szDevPath) == 0;
    if (plain || sp.type == DRAV_SPACE_TYPE_POOL || sp.type == DRAV_SPACE_TYPE_UNUSED)
        (void)DRAVSpaceReuseIdGet(b->szReuseSpaceId, sizeof(b->szReuseSpaceId));
}

int InitForSpace(const SPACE_BLOCK_INIT &req, DRAV_BLOCK *b) {
    if (req.pSpace == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    qlibc::SzListPtr disks(QLIBCSzListAlloc(128));
    if (disks == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to alloc space disks, errno=0x%X", QLIBCErrGet());
        return -1;
    }
    int n = DRAVSpaceDiskEnum(req.pSpace, qlibc::InOut(disks));
    // No disks at all is a failure, not an empty space.
    if (n <= 0) {
        QLIBC_LOG(LOG_ERR, "Failed to enum space disks, ret=%d", n);
        return -1;
    }
    // A stored block is kept as it was read, its version included.
    if (DRAVSpaceBlockGet(req.pSpace, b) != 1) FromSpace(*req.pSpace, b);
    strcpy(b->szMagic, DRAV_BLOCK_MAGIC);
    // Without an array path the block is complete. The rest of the method accounts for an array
    // being added to the space.
    if (req.szRaidPath == nullptr) return 0;
    RAID_INFO *raw = nullptr;
    int rc = DRAVRaidInfoGet(req.szRaidPath, &raw);
    drav::RaidInfoPtr raid(raw);
    if (rc != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to get RAID [%s] info", req.szRaidPath);
        return -1;
    }
    // The array's disks are merged into the space's list, each whole disk once, so that
    // isCrossEbox is judged over both together. A path whose partition number cannot be removed is
    // passed over.
    for (const RAID_DISK *d = raid->disks; d != nullptr; d = d->next) {
        char whole[64];
        if (DRAVDiskPartitionNumRemove(d->path, whole, sizeof(whole)) != 0 ||
            QLIBCSzListFind(disks.get(), whole) >= 0)
            continue;
        if (QLIBCSzListPush(qlibc::InOut(disks), whole) < 0) return -1;
    }
    b->isCrossEbox = static_cast<uint32_t>(DRAVSpaceIsCrossEbox(disks.get()));
    // The added array raises the count by one, so a stored 2 becomes 3.
    b->designedPvCount++;
    return AppendRaidUuid(req.szRaidPath, b) ? 0 : -1;
}

int InitNew(const SPACE_BLOCK_INIT &req, DRAV_BLOCK *b) {
    const DRAV_BLOCK_BODY &body = req.blockBody;
    b->type = body.type;
    b->cacheMode = body.cacheMode;
    TakeText(b->szCacheUuid, body.szCacheUuid);
    TakeText(b->szPath, body.szPath);
    TakeText(b->szDesc, body.szDesc);
    TakeText(b->szReuseSpaceId, body.szReuseSpaceId);
    b->isCrossEbox = static_cast<uint32_t>(DRAVSpaceIsCrossEbox(req.pDiskList));
    // Without LVM in the request, the block's LVM fields stay as the caller handed them in.
    if (body.hasLvm != 0) TakeLvm(body, b);
    // UUIDs are appended to whatever the list already holds, unlike the RAIDS and OLD kinds, which
    // replace it. A null path list adds none.
    for (int i = 0; req.pRaidPathList != nullptr && i < req.pRaidPathList->nItem; ++i)
        if (!AppendRaidUuid(QLIBCSzListGet(req.pRaidPathList, i), b)) return -1;
    return 0;
}

// The number after the prefix, digits to the end; false for anything else.
bool NumberAfter(const char *szPath, const char *szPrefix, int *pN) {
    size_t n = strlen(szPrefix);
    if (!std::string_view(szPath).starts_with(szPrefix)) return false;
    const char *digits = szPath + n;
    // Nine digits at most, so that atoi cannot overflow an int: 999999999 passes and a ten-digit
    // number is refused.
    if (digits[0] == '\0' || strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 9)
        return false;
    *pN = atoi(digits);
    return true;
}

// The volume path of a space made before blocks existed, from its group or array.
int OldVolumePath(const char *szOld, char (&path)[256]) {
    int n = 0;
    path[0] = '\0';
    if (std::string_view(szOld).starts_with("/dev/vg")) {
        // A volume number below 1 names no volume.
        if (!NumberAfter(szOld, "/dev/vg", &n) || n == 0) {
            QLIBC_LOG(LOG_ERR, "Bad VG path: [%s]", szOld);
            return -1;
        }
        // Groups from 1000 up count from volume 1 again: vg3 gives /volume3, vg1000 gives /volume1
        // and vg1001 gives /volume2.
        snprintf(path, sizeof(path), "/volume%d", n >= 1000 ? n - 999 : n);
    } else if (std::string_view(szOld).starts_with("/dev/md")) {
        // md0 and md1 are the system's root and swap arrays, so volumes start at md2: md2 gives
        // /volume1 and md5 gives /volume4.
        if (!NumberAfter(szOld, "/dev/md", &n) || n < 2) {
            QLIBC_LOG(LOG_ERR, "Bad RAID path: [%s]", szOld);
            return -1;
        }
        snprintf(path, sizeof(path), "/volume%d", n - 1);
    }
    // A path with neither prefix also ends here, with success and an empty volume path.
    return 0;
}

int InitOld(const SPACE_BLOCK_INIT &req, DRAV_BLOCK *b) {
    TakeLvm(req.blockBody, b);
    // Must follow TakeLvm, which copies the request's own hasLvm and would undo this.
    b->hasLvm = 1;
    b->type = DRAV_SPACE_TYPE_VOLUME;
    b->isCrossEbox = static_cast<uint32_t>(DRAVSpaceIsCrossEbox(req.pDiskList));
    if (OldVolumePath(req.szOldPath, b->szPath) != 0) return -1;
    return ReplaceRaidUuids(req.pRaidUuidList, b) ? 0 : -1;
}

}  // namespace

int DRAVSpaceBlockInit(const SPACE_BLOCK_INIT *pInit, DRAV_BLOCK *pBlock) {
    if (pInit == nullptr || pBlock == nullptr || pBlock->pRaidUuids == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const SPACE_BLOCK_INIT &req = *pInit;
    strcpy(pBlock->szMagic, DRAV_BLOCK_MAGIC);
    // The RAIDS kind updates an existing block, so its version is raised only after the UUID list
    // has been replaced; a failure before that leaves the old version in place.
    if (req.kind != DRAV_BLOCK_INIT_RAIDS) pBlock->version = DRAV_BLOCK_VERSION;
    // Logs when the condition holds and hands it back, so each case can test its own required
    // inputs in one line.
    auto missing = [](bool bad) {
        if (bad) QLIBC_LOG(LOG_ERR, "Bad parameters");
        return bad;
    };
    switch (req.kind) {
        case DRAV_BLOCK_INIT_SPACE:
            // This kind checks its own input: InitForSpace refuses a null pSpace.
            return InitForSpace(req, pBlock);
        case DRAV_BLOCK_INIT_NEW:
            if (missing(req.pDiskList == nullptr)) return -1;
            return InitNew(req, pBlock);
        case DRAV_BLOCK_INIT_RAIDS:
            if (missing(req.pRaidUuidList == nullptr || req.pDiskList == nullptr)) return -1;
            if (!ReplaceRaidUuids(req.pRaidUuidList, pBlock)) return -1;
            pBlock->isCrossEbox = static_cast<uint32_t>(DRAVSpaceIsCrossEbox(req.pDiskList));
            pBlock->version = DRAV_BLOCK_VERSION;
            return 0;
        case DRAV_BLOCK_INIT_OLD:
            if (missing(req.pRaidUuidList == nullptr || req.szOldPath == nullptr ||
                        req.pDiskList == nullptr))
                return -1;
            return InitOld(req, pBlock);
        case DRAV_BLOCK_INIT_DEFAULT:
            // Only path, type and isCrossEbox are set; the UUID list and the other fields stay as
            // they came.
            strcpy(pBlock->szPath, "/volume1");
            pBlock->type = DRAV_SPACE_TYPE_VOLUME;
            pBlock->isCrossEbox = 0;
            return 0;
        default:
            QLIBC_LOG(LOG_ERR, "Bad parameters");
            return -1;
    }
}
