// What the user record and user cache modules share.
#pragma once

#include <sys/types.h>

#include <string>

#include "core/cxx/log.h"
#include "drav_share.h"
#include "share/account/account_cache.h"
#include "share/share_errors.h"

namespace drav::user {

inline constexpr const char kDefaultBase[] = "/tmp/.db.user";
inline constexpr const char kTempBase[] = "/tmp/.db.user.tmp";
inline constexpr const char kPasswd[] = "/etc/passwd";
inline constexpr const char kShadow[] = "/etc/shadow";
inline constexpr const char kUserConf[] = "/etc/dravuser.conf";
inline constexpr const char kAppPriv[] = "/etc/dravappprivilege.conf";
inline constexpr const char kSmbPasswd[] = "/usr/drav/etc/private/smbpasswd";
inline constexpr const char kLdapUsers[] = "/usr/drav/etc/private/ldap_user";
inline constexpr const char kDomainUserDb[] = "/usr/drav/etc/private/.db.domain_user";

// The user cache's files and how it is kept.
extern const account::CacheLayout<DRAV_USER_DB> kUserCache;

// DRAVUserDBBuild, its sources' reads noted in reads.
int Build(DRAV_USER_DB *pDB, account::SourceReads *reads);

// The default user cache the queries keep open.
account::KeptCache<DRAV_USER_DB> &KeptUsers();

// The kept user cache taken for one read under the account lock (qlibc::kPwLock).
using LockedCache = account::LockedCacheOf<DRAV_USER_DB, qlibc::kPwLock, KeptUsers>;

// Fills a record from the fields of a C library or cache entry.
int FillFromSystem(DRAVUSER **ppUser, const char *szName);
int FillFromUid(unsigned uid, DRAVUSER **ppUser);

// The cache's lookup by uid (local users only): 0 or -1.
int UserDBGetByUid(unsigned uid, DRAVUSER **ppUser);

}  // namespace drav::user

namespace drav::user {

// The name upper-cased for a key; false (logged) when that fails.
bool UpperName(const char *szName, char *szOut, int cbOut);

}  // namespace drav::user
