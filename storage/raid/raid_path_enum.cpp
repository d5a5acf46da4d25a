/*
 * Lists the md arrays by turning the kernel's sysfs entries into /dev/mdN paths and pushing those
 * that are detected as arrays.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "storage/raid/raid_internal.h"

int DRAVRaidPathEnum(QLIBSZLIST **ppPaths) {
    if (!QLIBC_CHECK_ARG(ppPaths != nullptr && *ppPaths != nullptr,
                         "((void *)0) != ppPaths && ((void *)0) != *ppPaths"))
        return -1;
    std::vector<std::string> entries;
    if (!drav::raid::GlobSorted("/sys/block/md*", &entries)) return -1;
    for (const std::string &entry : entries) {
        int number = 0;
        if (sscanf(entry.c_str(), "/sys/block/md%d", &number) != 1) {
            QLIBC_LOG(LOG_DEBUG, "Failed to parse raid path %s, errno=%m", entry.c_str());
            // An entry such as md_d0 has no number right after md; it is skipped and does not fail
            // the listing.
            continue;
        }
        char path[32];
        snprintf(path, sizeof(path), "/dev/md%d", number);
        if (DRAVRaidIsDetected(path) != 1) continue;
        if (QLIBCSzListPush(ppPaths, path) < 0) return -1;
    }
    return 0;
}
