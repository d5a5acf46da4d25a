// Helpers shared by the file-system and volume modules.
#pragma once

#include <mntent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/cxx/log.h"
#include "drav_storage.h"
#include "storage/storage_errors.h"

namespace drav::storage {

inline constexpr const char kMounts[] = "/proc/mounts";
inline constexpr int kFsCount = 9;

// The file-system names in id order.
extern const char kFsNames[kFsCount][10];
// The id of a name of the table, or -1.
int FsIdFromName(const char *szName);
// The id of a statfs type number: every ext, NFS and tmpfs count as ext3; -1
// for a number outside the table.
int FsIdFromMagic(unsigned long magic);
// DRAVGetFSType of the file system holding the open descriptor fd, for code
// that reached a directory without links and must not ask its path again (a
// link may be swapped in since); path is how it reads, for the machine
// fixture's "fstype" lines. -1 with errno when fstatfs fails, or for a type
// outside the table.
int FsTypeOfOpen(int fd, const char *szPath);

// Calls fn(const mntent &) for every line of the mount table but aufs ones,
// until fn returns false. False when the table cannot be opened (errno kept).
template <class Fn>
bool ForEachMount(Fn &&fn) {
    FILE *table = setmntent(kMounts, "re");
    if (table == nullptr) return false;
    struct mntent entry;
    char buf[4096];
    while (getmntent_r(table, &entry, buf, sizeof(buf)) != nullptr) {
        if (strcmp(entry.mnt_type, "aufs") == 0) continue;
        if (!fn(static_cast<const struct mntent &>(entry))) break;
    }
    int e = errno;
    endmntent(table);
    errno = e;
    return true;
}

// The length of a path without one trailing '/'.
inline size_t LenWithoutTrailingSlash(const char *szPath) {
    size_t n = strlen(szPath);
    return n > 0 && szPath[n - 1] == '/' ? n - 1 : n;
}

// The record of the mounted USB or eSATA volume that holds the path, as a
// single lookup of a volume gives it; 0, or -1 (0x0D00 bad path, 0x0600 not mounted).
int ExternalVolInfoGet(const char *szPath, DRAVVOLINFOLIST *pOut);

}  // namespace drav::storage

namespace drav::storage {

// DRAVRaidCreate with the members' data starting dataOffset sectors in (even;
// 0: mdadm's choice), for an array made again over data that must stay where
// it was.
int RaidCreateKeepingData(const RAID_CREATE_SPEC *pSpec, uint64_t dataOffset);

// DRAVRaidSuperblockGet that also gives the sectors before the member's data
// ("Data Offset" of a 1.x superblock; 0 when mdadm does not tell it) in
// *pDataOffset, which the public record has no room for.
int RaidSuperblockGetWithOffset(const char *szDevice, RAID_SUPERBLOCK *pSb, uint64_t *pDataOffset);

}  // namespace drav::storage
