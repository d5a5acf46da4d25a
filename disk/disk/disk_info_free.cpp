/*
 * Releases the one calloc block that DRAVDiskInfoGet hands out; null is allowed.
 */
#include <cstdlib>

#include "drav_disk.h"

void DRAVDiskInfoFree(DISK_INFO *pInfo) {
    free(pInfo);
}
