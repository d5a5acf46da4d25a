/*
 * Finds the kLayoutTable row for a version, the raid flag and the built-in storage setting, or -1
 * when there is none.
 */
#include "disk/partition/partition_internal.h"

int PartitionLayoutIndexGet(int version, int raid) {
    // Version 0 stands for version 7. With raid 0 that gives row 5, or row 10 when built-in
    // storage is on.
    if (version == 0) version = 7;
    const int buildin = QLIBCINFODefaultIsYes("support_buildin_storage") ? 1 : 0;
    for (int i = 0; i < drav::partition::kLayoutRows; ++i) {
        const PARTITION_LAYOUT &row = drav::partition::kLayoutTable[i];
        if (row.version == version && row.raid == raid && row.buildin == buildin) return i;
    }
    return -1;
}
