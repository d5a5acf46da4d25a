// Owners of the system library's heap records, each freed by the call that its
// allocator names (see core/cxx/owners.h for the library-neutral ones).
#pragma once

#include "core/cxx/owners.h"
#include "drav_enclosure.h"
#include "drav_raid.h"
#include "drav_scheduler.h"
#include "drav_share.h"
#include "drav_space.h"
#include "drav_storage.h"

namespace drav {

using RaidInfoPtr = qlibc::Owner<RAID_INFO, DRAVRaidInfoFree>;
using RaidListPtr = qlibc::Owner<RAID_LIST, DRAVRaidListFree>;
using RaidDiskListPtr = qlibc::Owner<RAID_DISK, DRAVRaidDiskListFree>;

using EnclosurePhyListPtr = qlibc::Owner<ENCLOSURE_PHY, DRAVSMPPhyListFree>;
// The copies that DRAVEnclosureListCacheGet and DRAVEnclosureListSnapshotGet hand out.
using EnclosureCacheCopyPtr = qlibc::Owner<ENCLOSURE_LIST, DRAVEnclosureListCacheFree>;
using EnclosureSnapshotCopyPtr = qlibc::Owner<ENCLOSURE_LIST, DRAVEnclosureListSnapshotFree>;

using SpaceInfoListPtr = qlibc::Owner<SPACE_INFO, DRAVSpaceInfoListFree>;
using SpaceBuildListPtr = qlibc::Owner<SPACE_BUILD, DRAVSpaceBuildListFree>;
using SpaceBlockPtr = qlibc::Owner<DRAV_BLOCK, DRAVSpaceBlockFree>;
using SpaceMetaListPtr = qlibc::Owner<SPACE_META, DRAVSpaceMetaListFree>;
using VolInfoListPtr = qlibc::Owner<DRAVVOLINFOLIST, DRAVVolInfoListFree>;

using SharePtr = qlibc::Owner<DRAVSHARE, DRAVShareFree>;
using UserDBPtr = qlibc::Owner<DRAV_USER_DB, DRAVUserDBClose>;
using GroupDBPtr = qlibc::Owner<DRAV_GROUP_DB, DRAVGroupDBClose>;
using ShareDBPtr = qlibc::Owner<DRAV_SHARE_DB, DRAVShareDBClose>;

using NfsRulePtr = qlibc::Owner<DRAV_NFS_RULE, DRAVNFSRuleFree>;
using NfsExtRulePtr = qlibc::Owner<DRAV_NFS_EXT_RULE, DRAVNFSExtRuleFree>;

// An open attribute stream file; closing it releases its record lock.
using EAStreamPtr = qlibc::Owner<DRAV_EA_STREAM, DRAVEASClose>;

using SchedTaskPtr = qlibc::Owner<DRAV_SCHED_TASK, DRAVSchedTaskFree>;
// A whole task list from its head.
inline void FreeSchedTaskList(DRAV_SCHED_TASK *pHead) {
    DRAVSchedTaskListFree(&pHead);
}
using SchedTaskListPtr = qlibc::Owner<DRAV_SCHED_TASK, FreeSchedTaskList>;

}  // namespace drav
