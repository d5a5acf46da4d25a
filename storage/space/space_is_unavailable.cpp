/*
 * Answers 1 for a null space or a positive flag word with a crashed, building or VG-abnormal bit.
 */
#include "storage/space/space_internal.h"

int DRAVSpaceIsUnavailable(const SPACE_INFO *pInfo) {
    if (pInfo == nullptr) return 1;
    const int32_t flags = static_cast<int32_t>(pInfo->statusFlags);
    const int32_t down =
        DRAV_SPACE_FLAG_CRASHED | DRAV_SPACE_FLAG_VG_ABNORMAL | DRAV_SPACE_FLAG_BUILDING;
    return flags > 0 && (flags & down) != 0 ? 1 : 0;
}
