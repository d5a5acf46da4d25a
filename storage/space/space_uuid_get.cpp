#include <cstdlib>
#include <cstring>

#include "storage/space/space_internal.h"

char *DRAVSpaceUUIDGet(const SPACE_INFO *pInfo) {
    if (pInfo == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return nullptr;
    }
    switch (pInfo->type) {
        case DRAV_SPACE_TYPE_VOLUME:
        case DRAV_SPACE_TYPE_ISCSI_LUN:
        case DRAV_SPACE_TYPE_SSD_CACHE:
        case DRAV_SPACE_TYPE_UNUSED: {
            if (pInfo->layoutKind == DRAV_SPACE_LAYOUT_PARTITION) return strdup(pInfo->szPath);
            if (pInfo->layoutKind != DRAV_SPACE_LAYOUT_FXR &&
                strcmp(pInfo->szPath, pInfo->szDevPath) == 0) {
                const RAID_LIST *list = pInfo->pRaidList;
                if (list == nullptr || list->info == nullptr) return nullptr;
                return strdup(list->info->uuid);
            }
            char uuid[256] = "";
            if (DRAVLvmLvUUIDGet(pInfo->szPath, uuid, sizeof(uuid)) != 0) return nullptr;
            return strdup(uuid);
        }
        case DRAV_SPACE_TYPE_POOL:
            return pInfo->pVg != nullptr ? strdup(pInfo->pVg->uuid) : nullptr;
        default:
            QLIBC_LOG(LOG_ERR, "Unknown space type: [%s]/[%d]", pInfo->szPath,
                      static_cast<int>(pInfo->type));
            return nullptr;
    }
}
