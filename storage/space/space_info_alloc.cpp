/*
 * Allocates a zeroed space record; null, after a log line, when memory runs out.
 */
#include <cstdlib>

#include "storage/space/space_internal.h"

SPACE_INFO *DRAVSpaceInfoAlloc(void) {
    auto *p = static_cast<SPACE_INFO *>(calloc(1, sizeof(SPACE_INFO)));
    if (p == nullptr) QLIBC_LOG(LOG_DEBUG, "Failed to alloc space, errno = %m");
    return p;
}
