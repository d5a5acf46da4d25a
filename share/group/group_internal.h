// What the group cache modules share.
#pragma once

#include "drav_share.h"
#include "share/account/account_cache.h"

namespace drav::group {

inline constexpr const char kDefaultBase[] = "/tmp/.db.group";
inline constexpr const char kTempBase[] = "/tmp/.db.group.tmp";
inline constexpr const char kGroup[] = "/etc/group";
inline constexpr const char kGroupDesc[] = "/etc/group_desc";
inline constexpr const char kLdapGroups[] = "/usr/drav/etc/private/ldap_group";

// The group cache's files and how it is kept.
extern const account::CacheLayout<DRAV_GROUP_DB> kGroupCache;

// DRAVGroupDBBuild, its sources' reads noted in reads.
int Build(DRAV_GROUP_DB *pDB, account::SourceReads *reads);

// The default group cache kept open in the process between the jobs that read it.
account::KeptCache<DRAV_GROUP_DB> &KeptGroups();

}  // namespace drav::group
