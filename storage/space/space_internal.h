// Helpers shared by the modules of the storage spaces.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav/storage_owners.h"
#include "drav_disk.h"
#include "drav_space.h"

namespace drav::space {

inline constexpr const char kSpaceDir[] = "/tmp/space";
inline constexpr const char kMapFile[] = "/tmp/space/space_mapping.xml";
inline constexpr const char kMetaFile[] = "/tmp/space/space_meta.status";

// Whether the value is one of the five space type bits.
inline bool IsSpaceType(uint32_t type) {
    return type == DRAV_SPACE_TYPE_VOLUME || type == DRAV_SPACE_TYPE_ISCSI_LUN ||
           type == DRAV_SPACE_TYPE_POOL || type == DRAV_SPACE_TYPE_SSD_CACHE ||
           type == DRAV_SPACE_TYPE_UNUSED;
}

// The layout kinds of live spaces whose storage is md arrays.
inline bool IsArrayLayout(uint32_t kind) {
    return kind == DRAV_SPACE_LAYOUT_FXR || kind == DRAV_SPACE_LAYOUT_RAID ||
           kind == DRAV_SPACE_LAYOUT_MULTI_RAID;
}

// Appends a record at the tail that *pppTail points to and moves the tail on.
inline void SpaceListAppend(SPACE_INFO ***pppTail, SPACE_INFO *p) {
    p->pNext = nullptr;
    **pppTail = p;
    *pppTail = &p->pNext;
}

// The whole disks of a space (DRAVSpaceDiskEnum) into *pOut; false when
// they cannot be listed.
inline bool SpaceDisksGet(const SPACE_INFO &space, qlibc::SzListPtr *pOut) {
    QLIBSZLIST *raw = QLIBCSzListAlloc(512);
    if (raw == nullptr) return false;
    const int rc = DRAVSpaceDiskEnum(&space, &raw);
    pOut->reset(raw);
    return rc >= 0;
}

// The spaces of every type (a disk of any of them is taken) into *pOut;
// false (logged at the caller's place) when they cannot be enumerated.
bool SpacesOfEveryTypeGet(drav::SpaceInfoListPtr *pOut,
                          std::source_location where = std::source_location::current());
// Whether the whole disk is a member of one of the spaces.
bool DiskOfSpaces(SPACE_INFO *pSpaces, const char *szDisk);

// An owned plan of data partitions.
using PlanPtr = qlibc::Owner<SPACE_PARTITION, DRAVSpacePartitionListFree>;
// A node of the number and size at the plan's tail; nullptr (logged) when out of memory.
SPACE_PARTITION *PlanAppend(PlanPtr *pPlan, int partNo, uint64_t size);

// The status block (statusFlags to buildPid) of src into dst; dst keeps its
// own flags when those of src are 0 or negative.
void StatusBlockTake(SPACE_INFO *pDst, const SPACE_INFO *pSrc);

// One more holder of a shared list or group: both free only when their last
// holder lets go, so a count of 0 (a single holder so far) counts as 1.
inline RAID_LIST *RaidListShare(RAID_LIST *pList) {
    if (pList != nullptr) pList->references = (pList->references < 1 ? 1 : pList->references) + 1;
    return pList;
}
inline LVM_VG_INFO *VgShare(LVM_VG_INFO *pVg) {
    if (pVg != nullptr) pVg->references = (pVg->references < 1 ? 1 : pVg->references) + 1;
    return pVg;
}

// Appends an array at the tail of a list (the list's own push puts it after
// the head); 0, or -1 with the array not taken.
int RaidListAppend(RAID_LIST **ppList, RAID_INFO *pInfo);

// A live record made from a map record: with fFull its arrays are read
// again from the kernel and its group copied with fresh LV sizes; without,
// a plain copy without either. NULL when out of memory.
SPACE_INFO *SpaceInfoComplete(const SPACE_INFO *pMap, bool fFull);

// The steps of the enumeration, in the order DRAVSpaceInfoEnum takes them.
// The live records of the map that match the filter, appended in map order
// (a pool's matching logical volumes before the pool).
void SpaceMapRecordsAdd(const SPACE_INFO *pMap, const SPACE_FILTER &filter, SPACE_INFO ***pppTail);
// A record for every build file; false (logged) on failure.
bool SpaceBuildRecordsGet(drav::SpaceInfoListPtr *pOut);
// The build records' status into the records of the same spaces, and the
// build records that stand for spaces of their own appended; takes pBuilds.
void SpaceBuildRecordsMerge(SPACE_INFO *pBuilds, SPACE_INFO **ppResult);

// Done and total of a space being built, by the build task of its file.
void SpaceBuildProgressGet(const SPACE_BUILD *pBuild, uint64_t *pDone, uint64_t *pTotal);

}  // namespace drav::space

namespace drav::space {

// The space block's integer and text fields on an open disk: 0, or -1 after
// logging at LOG_ERR.
int SpaceIntStrRead(int fd, char *pBuf, int n);
// Big-endian, but an old block (version 0 or 1; for the version word itself
// always) whose first byte is not zero is little-endian; 0 after a short read.
int SpaceIntIntRead(int fd, uint32_t version, uint32_t *pValue);
int SpaceIntIntReadBE(int fd, uint32_t *pValue);
int SpaceIntStrWrite(int fd, const char *pBuf, int n);
int SpaceIntIntWrite(int fd, uint32_t value);

}  // namespace drav::space

namespace drav::space {

// The items of a list that may be absent: 0 for none.
inline int ListCount(const QLIBSZLIST *pList) {
    return pList != nullptr ? pList->nItem : 0;
}

// A folder of root's whose name readers need, under a directory anyone may
// write or below root's own: opened as root's own folder (each directory on
// the way root's, no link followed), or made with mode in place of whatever
// an account left there. The descriptor, or none with errno (logged).
qlibc::Fd RootDir(const char *szDir, mode_t mode);

}  // namespace drav::space

namespace drav::space {

// Owned RAID actions of a task.
using ActionPtr = qlibc::Owner<SPACE_RAID_ACTION, DRAVSpaceRaidActionListFree>;

// The partitions a new FXR array needs for the redundancy (1: 2, 2: 4); -1
// after "redundant disk count (%d) should be 1 or 2" at the caller's place.
int FxrMinimalPartitions(uint32_t redundancy,
                         std::source_location where = std::source_location::current());
// The n-th md path (n from 1) that no array and no other process's build
// uses; false when there is none or the names cannot be read.
bool UnusedMdPath(int n, char (&path)[64]);

}  // namespace drav::space
