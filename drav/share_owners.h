// Owners of the share family's heap records (include/drav_share.h), each freed
// by the call that its allocator names.
#pragma once

#include "core/cxx/owners.h"
#include "drav_share.h"

namespace drav {

using SharePtr = qlibc::Owner<DRAVSHARE, DRAVShareFree>;
using UserDBPtr = qlibc::Owner<DRAV_USER_DB, DRAVUserDBClose>;
using GroupDBPtr = qlibc::Owner<DRAV_GROUP_DB, DRAVGroupDBClose>;
using ShareDBPtr = qlibc::Owner<DRAV_SHARE_DB, DRAVShareDBClose>;

using NfsRulePtr = qlibc::Owner<DRAV_NFS_RULE, DRAVNFSRuleFree>;
using NfsExtRulePtr = qlibc::Owner<DRAV_NFS_EXT_RULE, DRAVNFSExtRuleFree>;

// An open attribute stream file; closing it releases its record lock.
using EAStreamPtr = qlibc::Owner<DRAV_EA_STREAM, DRAVEASClose>;

}  // namespace drav
