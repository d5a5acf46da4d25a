/*
 * Adds and removes the snapshot-origin layer through the virtual-space calls, for one space or for
 * all volumes. Enabling it for all volumes also sets a stored key to yes beforehand and puts it to
 * no when the attempt counts as failed; the deletion for all leaves that key alone.
 */
#include "core/qlibc.h"
#include "drav_vspace.h"
#include "storage/space/space_internal.h"

namespace {

void LogFailure(const char *szWhat, const SPACE_INFO &space) {
    QLIBC_LOG(LOG_ERR, "failed to %s on [%s] " QLIBC_ERR_STATE_FMT, szWhat, space.szReference,
              QLIBC_ERR_STATE_ARGS);
}

}  // namespace

int DRAVSpaceSnapshotOriginCreate(SPACE_INFO *pSpace) {
    if (pSpace == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (DRAVVirtualSpaceCreate(pSpace, DRAV_VSPACE_LAYER_SNAPSHOT_ORG, nullptr, nullptr, 0) == 0)
        return 0;
    LogFailure("create snapshot-origin", *pSpace);
    return -1;
}

int DRAVSpaceSnapshotOriginDelete(SPACE_INFO *pSpace) {
    if (pSpace == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (DRAVVirtualSpaceDelete(pSpace, DRAV_VSPACE_LAYER_SNAPSHOT_ORG, nullptr, 0) == 0) return 0;
    LogFailure("delete snapshot_origin", *pSpace);
    return -1;
}

int DRAVSpaceSnapshotOriginEnableAll(void) {
    constexpr const char *kKey = "enable_snapshot_origin";
    // Whether the key stays at yes. It starts as false, so a failed key write or enumeration falls
    // through to the rollback below.
    bool kept = false;
    if (QLIBCINFOSetKeyValue(kKey, "yes") != 0) {
        QLIBC_LOG(LOG_ERR, "failed to set key value [%s] to yes", kKey);
    } else {
        SPACE_INFO *found = nullptr;
        const int n = DRAVSpaceInfoEnumByType(DRAV_SPACE_TYPE_VOLUME, &found);
        drav::SpaceInfoListPtr list(found);
        if (n < 0) {
            QLIBC_LOG(LOG_ERR, "Space enumeration fail\n");
        } else {
            int failed = 0, done = 0;
            for (SPACE_INFO *s = list.get(); s != nullptr; s = s->pNext) {
                if (DRAVVirtualSpaceCreate(s, DRAV_VSPACE_LAYER_SNAPSHOT_ORG, nullptr, nullptr,
                                           0) == 0) {
                    ++done;
                } else {
                    ++failed;
                    LogFailure("create snapshot-origin", *s);
                }
            }
            // One success is enough: with three volumes and two failures, done is 1 and the key
            // stays. It is taken back only when there were volumes and all failed; with no
            // volumes, failed is 0 and the call succeeds.
            kept = failed == 0 || done > 0;
        }
    }
    if (kept) return 0;
    if (QLIBCINFOSetKeyValue(kKey, "no") != 0)
        QLIBC_LOG(LOG_ERR, "failed to set key value [%s] to yes", kKey);
    return -1;
}

int DRAVSpaceSnapshotOriginDeleteAll(void) {
    SPACE_INFO *found = nullptr;
    const int n = DRAVSpaceInfoEnumByType(DRAV_SPACE_TYPE_VOLUME, &found);
    drav::SpaceInfoListPtr list(found);
    if (n < 0) {
        QLIBC_LOG(LOG_ERR, "Space enumeration fail\n");
        return -1;
    }
    // One volume's failure does not keep the others from being tried; it is logged and the result
    // stays 0.
    for (SPACE_INFO *s = list.get(); s != nullptr; s = s->pNext)
        if (DRAVVirtualSpaceDelete(s, DRAV_VSPACE_LAYER_SNAPSHOT_ORG, nullptr, 0) != 0)
            LogFailure("delete snapshot_origin", *s);
    return 0;
}
