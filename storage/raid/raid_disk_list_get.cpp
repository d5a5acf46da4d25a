/*
 * Lists the members of an array by globbing its "dev-*" directories in sysfs and turning each into
 * a record with DRAVRaidDiskCreate. A member that cannot be read is logged and left out, so the
 * list may be shorter than the array.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "storage/raid/raid_internal.h"

int DRAVRaidDiskListGet(const char *szPath, RAID_DISK **ppList) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(ppList != nullptr, "((void *)0) != ppList"))
        return -1;
    int number = 0;
    if (!drav::raid::CheckArrayPath(LOG_DEBUG, szPath, &number)) return -1;
    char pattern[64];
    snprintf(pattern, sizeof(pattern), "/sys/block/md%d/md/dev-*", number);
    std::vector<std::string> dirs;
    if (!drav::raid::GlobSorted(pattern, &dirs)) return -1;
    // Success without touching *ppList: the caller must have set it to null beforehand, as a
    // zeroed RAID_INFO does.
    if (dirs.empty()) return 0;
    RAID_DISK *pList = nullptr;
    for (const std::string &dir : dirs) {
        RAID_DISK *pDisk = nullptr;
        if (DRAVRaidDiskCreate(dir.c_str(), &pDisk) != 0) {
            QLIBC_LOG(LOG_DEBUG, "Failed to create disk info from %s ,errno=0X%X", dir.c_str(),
                      QLIBCErrGet());
            continue;
        }
        // Each record goes to the front, so the list runs against the sorted names: sda3, sdb3
        // ends as sdb3, sda3.
        DRAVRaidDiskListPush(&pList, pDisk);
    }
    *ppList = pList;
    return 0;
}
