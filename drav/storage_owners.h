// Owners of the storage family's heap records (include/drav_raid.h,
// drav_space.h, drav_storage.h), each freed by the call that its allocator names.
#pragma once

#include "core/cxx/owners.h"
#include "drav_raid.h"
#include "drav_space.h"
#include "drav_storage.h"

namespace drav {

using RaidInfoPtr = qlibc::Owner<RAID_INFO, DRAVRaidInfoFree>;
using RaidListPtr = qlibc::Owner<RAID_LIST, DRAVRaidListFree>;
using RaidDiskListPtr = qlibc::Owner<RAID_DISK, DRAVRaidDiskListFree>;

using SpaceInfoListPtr = qlibc::Owner<SPACE_INFO, DRAVSpaceInfoListFree>;
using SpaceBuildListPtr = qlibc::Owner<SPACE_BUILD, DRAVSpaceBuildListFree>;
using SpaceBlockPtr = qlibc::Owner<DRAV_BLOCK, DRAVSpaceBlockFree>;
using SpaceMetaListPtr = qlibc::Owner<SPACE_META, DRAVSpaceMetaListFree>;
using VolInfoListPtr = qlibc::Owner<DRAVVOLINFOLIST, DRAVVolInfoListFree>;

}  // namespace drav
