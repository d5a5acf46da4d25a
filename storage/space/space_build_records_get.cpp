/*
 * Turns the files of running builds into space records with the status building. Each record takes
 * its type, layout, step, names and progress from one build, and in the first step an array layout
 * also gets an array made up from the file's disks. The result is handed over complete or not at
 * all: on failure the records made so far are freed and pOut is left as it was.
 */
#include "storage/space/space_internal.h"

namespace drav::space {
namespace {

// The build step whose file describes the array being made.
constexpr int kStepArrayFromFile = 1;

// Build steps that flag the space as being built.
bool FlagsBuilding(int step) {
    return step == 3 || step == 15;
}

// The array that a build file describes for a space built in its first step.
bool BuildArray(const SPACE_BUILD &b, SPACE_INFO *rec) {
    RAID_INFO *info = DRAVRaidInfoAlloc();
    if (info == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to alloc RAID info");
        return false;
    }
    const int n = b.pDisks != nullptr ? b.pDisks->nItem : 0;
    info->level = b.raidLevel;
    // When a spare is being added it is the last disk and does not count as a member. Four disks
    // then give raidDisks 3, with slots 0 to 2 in sync and slot 3 the spare; without a spare all
    // four count.
    info->raidDisks = b.isAddSpare && n > 0 ? n - 1 : n;
    // The member list is built from the back, since each member goes in front.
    for (int i = n - 1; i >= 0; --i) {
        RAID_DISK *disk = DRAVRaidDiskListAlloc();
        if (disk == nullptr) {
            QLIBC_LOG(LOG_ERR, "failed to alloc, errno=%m");
            DRAVRaidInfoFree(info);
            return false;
        }
        qlibc::CopyCut(disk->path, QLIBCSzListGet(b.pDisks, i));
        disk->state = b.isAddSpare && i == n - 1 ? DRAV_RAID_DISK_SPARE : DRAV_RAID_DISK_IN_SYNC;
        disk->slot = i;
        DRAVRaidDiskListPush(&info->disks, disk);
    }
    // On success the array belongs to the record, so it is freed here only when appending fails.
    if (RaidListAppend(&rec->pRaidList, info) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to alloc, errno=%m");
        DRAVRaidInfoFree(info);
        return false;
    }
    return true;
}

// The names of a build record, by the type of the space.
void NamesFromFile(const SPACE_BUILD &b, SPACE_INFO *rec) {
    // For a volume or LUN the file's path is the reference and the pool path is the device; for
    // the other types handled here the path names the space itself.
    switch (rec->type) {
        case DRAV_SPACE_TYPE_VOLUME:
        case DRAV_SPACE_TYPE_ISCSI_LUN:
            qlibc::CopyCut(rec->szReference, b.szPath);
            qlibc::CopyCut(rec->szDevPath, b.szPoolPath);
            if (QLIBCINFOSupportRaidGroup()) qlibc::CopyCut(rec->szPath, b.szPoolPath);
            break;
        case DRAV_SPACE_TYPE_POOL:
        case DRAV_SPACE_TYPE_UNUSED:
            qlibc::CopyCut(rec->szPath, b.szPath);
            qlibc::CopyCut(rec->szDevPath, b.szPath);
            break;
        case DRAV_SPACE_TYPE_SSD_CACHE:
            qlibc::CopyCut(rec->szPath, b.szPath);
            break;
        default:
            break;
    }
}

}  // namespace

bool SpaceBuildRecordsGet(drav::SpaceInfoListPtr *pOut) {
    SPACE_BUILD *builds = nullptr;
    if (DRAVSpaceBuildFileGet(&builds) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to parse building space file");
        return false;
    }
    // The build records can go on any return, because the space records take copies of their
    // texts.
    drav::SpaceBuildListPtr owner(builds);
    // The tail points at the link to be filled next, which keeps the records in the order of the
    // builds.
    SPACE_INFO *head = nullptr, **tail = &head;
    for (const SPACE_BUILD *b = builds; b != nullptr; b = b->pNext) {
        SPACE_INFO *rec = DRAVSpaceInfoAlloc();
        if (rec == nullptr) {
            QLIBC_LOG(LOG_ERR, "Failed to alloc for space '%s'(type: '%d'). errno=%m", b->szPath,
                      b->spaceType);
            DRAVSpaceInfoListFree(head);
            return false;
        }
        // Appended before it is filled, the record is reached from head, so a later failure frees
        // it along with the others.
        SpaceListAppend(&tail, rec);
        rec->status = DRAV_SPACE_STATUS_BUILDING;
        rec->type = static_cast<uint32_t>(b->spaceType);
        rec->layoutKind = static_cast<uint32_t>(b->deviceType);
        rec->buildStep = b->step;
        rec->buildTask = b->buildTask;
        rec->buildPid = b->pid;
        rec->statusFlags = FlagsBuilding(b->step) ? DRAV_SPACE_FLAG_BUILDING : 0;
        NamesFromFile(*b, rec);
        SpaceBuildProgressGet(b, &rec->progressDone, &rec->progressTotal);
        // Only in this step is the array taken from the file; in other steps the record is left
        // without one.
        if (b->step == kStepArrayFromFile && IsArrayLayout(rec->layoutKind) &&
            !BuildArray(*b, rec)) {
            DRAVSpaceInfoListFree(head);
            return false;
        }
    }
    pOut->reset(head);
    return true;
}

}  // namespace drav::space
