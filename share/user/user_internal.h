// What the user record and user cache modules share.
#pragma once

#include <sys/types.h>

#include <string>

#include "core/cxx/log.h"
#include "drav_share.h"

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

// One file of the cache.
struct CacheFile {
    const char *szSuffix;
    QLIBBDB *DRAV_USER_DB::*handle;
    bool dup;     // the uid index keeps duplicate keys
    bool secret;  // hashes: readable by root only
};
// The six files in their open (and rename) order: name, misc, shadow, smb,
// uid index, appprivilege.
extern const CacheFile kFiles[6];

// Opens a cache file: read-write, else read-only for a reader that may not
// write it; a file of secrets with the effective uid raised to 0.
QLIBBDB *OpenCacheFile(const std::string &path, const CacheFile &file, int flags);

// The account lock (named lock 0x10) taken shared for a read, released when
// the guard ends; Ok() tells whether it was taken (else 0x0400 is recorded).
class AccountLock {
  public:
    AccountLock();
    ~AccountLock();
    AccountLock(const AccountLock &) = delete;
    AccountLock &operator=(const AccountLock &) = delete;
    bool Ok() const { return held_; }
    // Releases now: false (0x0500 recorded) when that fails.
    bool Release();

  private:
    bool held_;
};

// The effective uid raised to 0 for the guard's life, as the cache's build needs.
class RootEuid {
  public:
    RootEuid();
    ~RootEuid();
    RootEuid(const RootEuid &) = delete;
    RootEuid &operator=(const RootEuid &) = delete;

  private:
    uid_t saved_;
};

// Fills a record from the fields of a C library or cache entry.
int FillFromSystem(DRAVUSER **ppUser, const char *szName);
int FillFromUid(unsigned uid, DRAVUSER **ppUser);

// The cache's lookup by uid (local users only): 0 or -1.
int UserDBGetByUid(unsigned uid, DRAVUSER **ppUser);

}  // namespace drav::user

namespace drav::user {

// Opens the six files of a base into *ppDB (replacing and closing the old
// handle): 1 when any was missing (created, unless base is the default), 0
// when all were there, -1 (then *ppDB is closed and NULL).
int UserDBFilesOpen(DRAV_USER_DB **ppDB, const char *szBase);

// The name upper-cased for a key; false (logged) when that fails.
bool UpperName(const char *szName, char *szOut, int cbOut);

}  // namespace drav::user
