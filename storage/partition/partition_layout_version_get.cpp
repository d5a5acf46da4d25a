#include <cstring>
#include <string>

#include "core/cxx/owners.h"
#include "disk/partition/partition_internal.h"
#include "drav_storage.h"
#include "drav_raid.h"

namespace {

// The layout of the disks of the system array: the first member whose disk
// is recognised with a version decides.
void FromSystemArray(const qlibc::Glob &members, int *pVersion) {
    for (size_t i = 0; i < members.Count(); ++i) {
        const char *dash = strrchr(members.Path(i), '-');
        char disk[64];
        if (dash == nullptr || DRAVDiskPartitionNumRemove(dash + 1, disk, sizeof(disk)) != 0)
            continue;
        int version = 0;
        if (DRAVPartitionCheckLayout(disk, 1, &version) == 1 && version != 0) {
            *pVersion = version;
            return;
        }
    }
}

// The layout of the internal disks; on RAID models only disks in an array count.
void FromInternalDisks(int *pVersion) {
    char names[1024] = {};
    if (DRAVExternalDiskPortEnumSimple(DISK_PORT_INTERNAL, names, sizeof(names)) != 0) return;
    const int raid = QLIBCINFOSupportRaid() ? 1 : 0;
    for (char *save = nullptr, *name = strtok_r(names, " ", &save); name != nullptr;
         name = strtok_r(nullptr, " ", &save)) {
        std::string disk = std::string("/dev/") + name;
        int version = 0;
        if (DRAVPartitionCheckLayout(disk.c_str(), raid, &version) != 1) continue;
        if (raid && DRAVRaidDiskIsUsedByRaid(disk.c_str(), nullptr) != 1) continue;
        if (version != 0) {
            *pVersion = version;
            return;
        }
    }
}

}  // namespace

int DRAVPartitionLayoutVersionGet(int *pVersion) {
    if (pVersion == nullptr) return -1;
    qlibc::Glob members;
    int rc = members.Run("/sys/block/md0/md/dev-*", GLOB_NOSORT);
    if (rc != 0 && rc != GLOB_NOMATCH) return -1;
    if (rc == 0 && members.Count() > 0)
        FromSystemArray(members, pVersion);
    else
        FromInternalDisks(pVersion);
    if (*pVersion == 0) *pVersion = 7;
    return 0;
}
