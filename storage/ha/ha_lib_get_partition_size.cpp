/*
 * Asks DRAVHAGetPartitionSize through CallEntry, with a 64-bit zero as second argument.
 */
#include "storage/ha/ha_internal.h"

uint64_t DRAVHALibGetPartitionSize(const char *szDisk, int partNum) {
    return drav::ha::CallEntry("DRAVHAGetPartitionSize", uint64_t{0}, szDisk, partNum);
}
