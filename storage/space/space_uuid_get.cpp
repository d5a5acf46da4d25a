/*
 * Finds the identifier of a space and returns it as a heap string that the caller must free, or
 * null on failure. Type and layout decide whether it comes from the path, the first array, the
 * logical volume or the volume group.
 */
#include <cstdlib>
#include <cstring>

#include "storage/space/space_internal.h"

namespace {

char *Copy(const char *sz) {
    char *p = strdup(sz);
    if (p == nullptr) QLIBC_ERR(QLIBC_E_NOMEM);
    return p;
}

}  // namespace

char *DRAVSpaceUUIDGet(const SPACE_INFO *pInfo) {
    if (pInfo == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    switch (pInfo->type) {
        case DRAV_SPACE_TYPE_VOLUME:
        case DRAV_SPACE_TYPE_ISCSI_LUN:
        case DRAV_SPACE_TYPE_SSD_CACHE:
        case DRAV_SPACE_TYPE_UNUSED: {
            // A partition space is identified by its path instead of a UUID.
            if (pInfo->layoutKind == DRAV_SPACE_LAYOUT_PARTITION) return Copy(pInfo->szPath);
            // When both paths are equal, the UUID of the first array stands for the space.
            // Otherwise, and always for the FXR layout, szPath is looked up as a logical volume.
            if (pInfo->layoutKind != DRAV_SPACE_LAYOUT_FXR &&
                strcmp(pInfo->szPath, pInfo->szDevPath) == 0) {
                const RAID_LIST *list = pInfo->pRaidList;
                if (list == nullptr || list->info == nullptr) return nullptr;
                return Copy(list->info->uuid);
            }
            char uuid[256] = "";
            if (DRAVLvmLvUUIDGet(pInfo->szPath, uuid, sizeof(uuid)) != 0) return nullptr;
            return Copy(uuid);
        }
        case DRAV_SPACE_TYPE_POOL:
            return pInfo->pVg != nullptr ? Copy(pInfo->pVg->uuid) : nullptr;
        default:
            QLIBC_LOG(LOG_ERR, "Unknown space type: [%s]/[%d]", pInfo->szPath,
                      static_cast<int>(pInfo->type));
            return nullptr;
    }
}
