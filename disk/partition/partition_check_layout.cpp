/*
 * Recognizes the system layout on a disk by reading its partitions 1 and 2 and comparing them with
 * the rows of kLayoutTable. It returns 1 and the row's version on a match, and 0 for a null disk,
 * a missing partition or an unknown layout.
 */
#include "disk/partition/partition_internal.h"

int DRAVPartitionCheckLayout(const char *szDisk, int raid, int *pVersion) {
    if (szDisk == nullptr) return 0;
    PARTITION_ENTRY found[2] = {};
    for (int n = 1; n <= 2; ++n) {
        unsigned long long start = 0;
        int type = 0;
        long long size = RCPartitionConfigs(n, szDisk, &start, &type);
        if (size < 0) {
            QLIBC_LOG(LOG_DEBUG, "%s: dont contain partition [%d]", szDisk, n);
            return 0;
        }
        found[n - 1] = {start, static_cast<uint64_t>(size), type};
    }
    const int buildin = QLIBCINFODefaultIsYes("support_buildin_storage") ? 1 : 0;
    for (const PARTITION_LAYOUT &row : drav::partition::kLayoutTable) {
        if (row.raid != raid || row.buildin != buildin) continue;
        bool same = true;
        // Start, size and type must match exactly. Partition 3 is left out because its row holds
        // UINT64_MAX placeholders, not real positions.
        for (int i = 0; i < 2; ++i)
            same = same && row.part[i].start == found[i].start &&
                   row.part[i].size == found[i].size && row.part[i].type == found[i].type;
        if (same) {
            if (pVersion != nullptr) *pVersion = row.version;
            return 1;
        }
    }
    return 0;
}
