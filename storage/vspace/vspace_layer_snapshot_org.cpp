/*
 * Fills the snapshot-origin row of the layer table by passing requests on to the SnapshotOrigin
 * calls. Loading is the same work as creating, and unloading the same as deleting, so a change to
 * one changes the other. Create reports the origin's path, looked up by the space's reference, in
 * a buffer of DRAV_VSPACE_DEV_SIZE bytes. The layer keeps no configuration, so its Conf functions
 * hand out nothing.
 */
#include "core/cxx/fixed.h"
#include "core/qlibc.h"
#include "storage/vspace/vspace_layer_ops.h"

using namespace drav::vspace;

int SnapshotOrg_Create(const VSPACE_LAYER_PARAM *pParam, char *szDev) {
    if (pParam == nullptr || pParam->first == nullptr || pParam->second == nullptr ||
        szDev == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    SPACE_INFO *space = Space(pParam->second);
    if (SnapshotOriginLoad(space, Text(pParam->first)) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to create snapshot-origin of %s is failed", Text(pParam->first));
        return -1;
    }
    // The path is allocated for this call and freed by MallocPtr. One that cannot be copied whole
    // is an error, as a shortened path would name another device.
    qlibc::MallocPtr<char> path(SnapshotOriginPathGet(space->szReference));
    if (path == nullptr || !qlibc::CopyWhole(szDev, DRAV_VSPACE_DEV_SIZE, path.get()))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    return 0;
}

int SnapshotOrg_Load(const VSPACE_LAYER_PARAM *pParam, char *szDev) {
    return SnapshotOrg_Create(pParam, szDev);
}

// Needs the space in second; first may be NULL and only helps out when the record names no
// snapshot device.
int SnapshotOrg_Delete(const VSPACE_LAYER_PARAM *pParam) {
    if (pParam == nullptr || pParam->second == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // The record is the caller's own, and the fill below writes into it although the request is
    // const.
    SPACE_INFO *space = Space(pParam->second);
    // The request names the target even where the record has not been filled.
    if (space->szSnapOrgDev[0] == '\0' && pParam->first != nullptr)
        qlibc::CopyCut(space->szSnapOrgDev, Text(pParam->first));
    if (SnapshotOriginUnload(space) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to remove snapshot-origin %s", space->szPath);
        return -1;
    }
    return 0;
}

int SnapshotOrg_UnLoad(const VSPACE_LAYER_PARAM *pParam) {
    return SnapshotOrg_Delete(pParam);
}

// Here first is the space and second the text, the other way round from SnapshotOrg_Create.
int SnapshotOrg_Resize(const VSPACE_LAYER_PARAM *pParam) {
    if (pParam == nullptr || pParam->first == nullptr || pParam->second == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (SnapshotOriginResize(Space(pParam->first), Text(pParam->second)) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to update size on %s", Text(pParam->second));
        return -1;
    }
    return 0;
}

// Reports the layer alive without asking a device; pAlive may be NULL.
int SnapshotOrg_Status(const VSPACE_LAYER_PARAM *, int *pAlive) {
    if (pAlive != nullptr) *pAlive = 1;
    return 0;
}

// Stages 1 and 2 run the same setup; another stage succeeds with nothing done.
int SnapshotOrg_Init(int stage) {
    if (stage != 1 && stage != 2) return 0;
    if (SnapshotOriginInit() != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to init snapshot origin, " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

// Volumes only, where HA_CanDo also takes iSCSI LUNs. A missing request is a no.
int SnapshotOrg_CanDo(const VSPACE_LAYER_CANDO *pCanDo) {
    if (pCanDo == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return 0;
    }
    return pCanDo->spaceType == DRAV_SPACE_TYPE_VOLUME;
}

int SnapshotOrg_IsSupport(void) {
    // Both settings must say yes; the configuration file is read only when the first one does.
    return QLIBCINFODefaultIsYes("supportsnapshot") == 1 &&
           QLIBCFileCheckKeyValue("/etc/dravinfo.conf", "enable_snapshot_origin", "yes", 0) == 1;
}

int SnapshotOrg_ConfSearch(const VSPACE_LAYER_PARAM *, void **) {
    return 0;
}
void *SnapshotOrg_ConfGet(void) {
    return nullptr;
}
void SnapshotOrg_ConfFree(void *) {}
