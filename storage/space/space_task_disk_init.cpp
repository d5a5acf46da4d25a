/*
 * Prepares the disks of a space task with the initializer that suits the space type, and gives the
 * resulting paths back through ppPaths.
 */
#include "storage/space/space_internal.h"

int SpaceTaskDiskInit(const SPACE_INFO *pSpace, const QLIBSZLIST *pDisks, const RAID_INFO *pRaid,
                      QLIBSZLIST **ppPaths) {
    if (pSpace == nullptr || pDisks == nullptr || ppPaths == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    *ppPaths = nullptr;
    switch (pSpace->type) {
        case DRAV_SPACE_TYPE_VOLUME:
        case DRAV_SPACE_TYPE_ISCSI_LUN:
        case DRAV_SPACE_TYPE_POOL:
        case DRAV_SPACE_TYPE_UNUSED: {
            SPACE_PLAN_REQ req = {};
            req.layoutKind = static_cast<int32_t>(pSpace->layoutKind);
            req.pDisks = pDisks;
            req.pRaid = pRaid;
            // The level is read through a pointer into pRaid, so pRaid must stay alive during the
            // call; without an array both pointers are null.
            req.pLevel = pRaid != nullptr ? &pRaid->level : nullptr;
            if (DRAVSpaceDiskInit(&req, ppPaths, nullptr) != 0) {
                QLIBC_LOG(LOG_ERR, "failed to init disks");
                return -1;
            }
            return 0;
        }
        case DRAV_SPACE_TYPE_SSD_CACHE:
            if (DRAVSpaceSSDCacheDiskInit(pDisks, ppPaths) != 0) {
                QLIBC_LOG(LOG_ERR, "failed to init disks");
                return -1;
            }
            return 0;
        // Other types count as success with *ppPaths still null, so a caller must accept a null
        // list along with a return of 0.
        default:
            return 0;
    }
}
