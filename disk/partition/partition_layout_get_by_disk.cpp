/*
 * Finds the one layout version that a set of disks shares, checking each disk with
 * DRAVPartitionCheckLayout. An unrecognized disk or a differing version ends the search with -1.
 * *pVersion is written only after the whole list has agreed.
 */
#include "disk/partition/partition_internal.h"

int DRAVPartitionLayoutGetByDisk(const QLIBSZLIST *pDisks, int *pVersion) {
    if (pDisks == nullptr || pDisks->nItem <= 0 || pVersion == nullptr) {
        QLIBC_LOG(LOG_ERR, "BAD PARAMETERS");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const int raid = QLIBCINFOSupportRaid() ? 1 : 0;
    int last = 0;
    for (int i = 0; i < pDisks->nItem; ++i) {
        const char *disk = QLIBCSzListGet(pDisks, i);
        int version = 0;
        if (disk == nullptr || DRAVPartitionCheckLayout(disk, raid, &version) != 1) {
            QLIBC_LOG(LOG_ERR, "Partition layout is not recognized on disk '%s'",
                      disk != nullptr ? disk : "");
            return -1;
        }
        // The first disk has nothing to be compared with. Versions 7, 7, 6 fail at the third disk.
        if (i > 0 && version != last) {
            QLIBC_LOG(LOG_ERR,
                      "Partition layout is not the same of disk '%s' (layout version: %d), last "
                      "version layout is '%d'",
                      disk, version, last);
            return -1;
        }
        last = version;
    }
    *pVersion = last;
    return 0;
}
