// What the share record modules share.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/log.h"
#include "drav_service.h"
#include "drav_share.h"

namespace drav::share {

// The model's capability keys.
inline constexpr const char kDefaults[] = "/etc.defaults/dravinfo.conf";

// The flag keys of a share section ("yes" or "no") and the bits they stand
// for, in the order the writer puts them.
struct KeyBit {
    const char *key;
    unsigned int bit;
};
inline constexpr KeyBit kStatusKeys[] = {{"fileindex", DRAV_SHARE_FILEINDEX},
                                         {"mediaindex", DRAV_SHARE_MEDIAINDEX},
                                         {"edit dravacl", DRAV_SHARE_EDIT_ACL},
                                         {"enable recycle bin", DRAV_SHARE_RECYCLE_BIN},
                                         {"recycle bin admin only", DRAV_SHARE_RECYCLE_ADMIN_ONLY},
                                         {"hide unreadable", DRAV_SHARE_HIDE_UNREADABLE}};
inline constexpr KeyBit kFtpKeys[] = {{"ftp disable list", DRAV_SHARE_FTP_NO_LIST},
                                      {"ftp disable modify", DRAV_SHARE_FTP_NO_MODIFY},
                                      {"ftp disable download", DRAV_SHARE_FTP_NO_DOWNLOAD}};

// Caseless (ASCII) equality with one of the reserved section names.
bool IsReservedSection(const char *szName);

// ShareAllocFromConf with the group and user caches already open, so that a
// build of every section opens them once; a NULL cache fails with 0x0900.
DRAVSHARE *AllocFromSection(const char *szName, const QLIBSZHASH *pSection, DRAV_GROUP_DB *pGroups,
                            DRAV_USER_DB *pUsers);

// Lists in smb.conf. Samba splits a list value at blanks, tabs, commas and
// semicolons outside double quotes and drops the quotes; this system joins
// entries with commas and puts an entry that holds another separator in
// quotes, so that Samba reads every entry whole.
//
// The entries of a list value as this system reads it: split at the commas
// outside double quotes, the quotes dropped (an unquoted blank stays inside
// its entry, as older files were read), empty entries kept.
std::vector<std::string> ConfListEntries(std::string_view value);
// The value that holds the entries of a comma list whole: 0, or -1 with
// 0x0D00 (logged) for an entry holding a double quote, which no list value
// can hold.
int ConfListValue(std::string_view list, std::string *pValue);

// A path on an external disk: below "/volumeUSB..." or "/volumeSATA...".
inline bool OnExternalDisk(const char *szPath) {
    return strncmp(szPath, "/volumeUSB", 10) == 0 || strncmp(szPath, "/volumeSATA", 11) == 0;
}

}  // namespace drav::share
