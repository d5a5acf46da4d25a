/*
 * Finds the member on the same whole disk as the given device by removing the partition number
 * from both names, so "/dev/sda5" finds the member "/dev/sda3". The record found still belongs to
 * the list.
 */
#include <cstring>

#include "storage/raid/raid_internal.h"

int DRAVRaidDiskListSearch(RAID_DISK *pList, const char *szDevice, RAID_DISK **ppFound) {
    if (!QLIBC_CHECK_ARG(szDevice != nullptr, "((void *)0) != szDevice")) return -1;
    char whole[64];
    // A name that cannot be reduced counts as not found, not as an error.
    if (DRAVDiskPartitionNumRemove(szDevice, whole, sizeof(whole)) != 0) return 0;
    for (RAID_DISK *p = pList; p != nullptr; p = p->next) {
        char member[64];
        if (DRAVDiskPartitionNumRemove(p->path, member, sizeof(member)) != 0) continue;
        if (strcmp(whole, member) == 0) {
            if (ppFound != nullptr) *ppFound = p;
            return 1;
        }
    }
    return 0;
}
