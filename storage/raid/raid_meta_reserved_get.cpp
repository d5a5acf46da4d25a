/*
 * Gives the same reservation of 65536 whatever array is passed in.
 */
#include "drav_raid.h"

uint64_t DRAVRaidMetaReservedGet(const RAID_INFO * /*pInfo*/) {
    return 65536;
}
