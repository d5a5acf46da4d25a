/*
 * Fills the HA row of the layer table: drbd devices are made, removed, named and resized through
 * the DRAVHALib calls. Operations check the request pointers they use, log a failure and return
 * it. Create and load both end by writing the device name into the caller's buffer, which must
 * hold DRAV_VSPACE_DEV_SIZE bytes. The layer has no configuration, so its Conf functions hand out
 * nothing.
 */
#include "drav_ha.h"
#include "storage/vspace/vspace_layer_ops.h"

using namespace drav::vspace;

// The request carries a text in first and the space in second. The space is created before its
// device name is asked for, as the name belongs to what the first call made.
int HA_Create(const VSPACE_LAYER_PARAM *pParam, char *szDev) {
    QLIBC_LOG(LOG_DEBUG, "HA_Create.");
    if (pParam == nullptr || pParam->first == nullptr || pParam->second == nullptr ||
        szDev == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const char *space = Space(pParam->second)->szPath;
    if (DRAVHALibSpaceCreate(space, Text(pParam->first)) < 0) {
        QLIBC_LOG(LOG_ERR, "failed to create drbd %s", space);
        return -1;
    }
    if (DRAVHALibDrbdNameGet(space, szDev, DRAV_VSPACE_DEV_SIZE) < 0) {
        QLIBC_LOG(LOG_ERR, "failed to get drbd dev name for %s", space);
        return -1;
    }
    return 0;
}

// Only first is needed: its text names what to remove, and the space record is not read.
int HA_Delete(const VSPACE_LAYER_PARAM *pParam) {
    QLIBC_LOG(LOG_DEBUG, "HA_Delete.");
    if (pParam == nullptr || pParam->first == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (DRAVHALibSpaceDelete(Text(pParam->first)) != 0) {
        QLIBC_LOG(LOG_ERR, "failed to remove drbd %s", Text(pParam->first));
        return -1;
    }
    return 0;
}

int HA_Load(const VSPACE_LAYER_PARAM *pParam, char *szDev) {
    QLIBC_LOG(LOG_DEBUG, "HA_Load.");
    if (pParam == nullptr || pParam->second == nullptr || szDev == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // The HA services run the replication; the layer only names its device.
    const char *space = Space(pParam->second)->szPath;
    if (DRAVHALibDrbdNameGet(space, szDev, DRAV_VSPACE_DEV_SIZE) < 0) {
        QLIBC_LOG(LOG_ERR, "failed to get drbd dev name for %s", space);
        return -1;
    }
    return 0;
}

int HA_UnLoad(const VSPACE_LAYER_PARAM *) {
    QLIBC_LOG(LOG_DEBUG, "HA_UnLoad.");
    return 0;
}

// The roles are turned round against HA_Create: first is the space and second the text.
int HA_Resize(const VSPACE_LAYER_PARAM *pParam) {
    if (pParam == nullptr || pParam->first == nullptr || pParam->second == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    const char *space = Space(pParam->first)->szPath;
    if (DRAVHALibSpaceExpandResize(space, Text(pParam->second)) < 0) {
        QLIBC_LOG(LOG_ERR, "failed to update size on %s", space);
        return -1;
    }
    return 0;
}

int HA_Status(const VSPACE_LAYER_PARAM *, int *) {
    return -1;
}
int HA_Init(int) {
    return 0;
}

// The answer is yes or no, so a missing request gives 0, a plain no, rather than an error code.
int HA_CanDo(const VSPACE_LAYER_CANDO *pCanDo) {
    if (pCanDo == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return 0;
    }
    return pCanDo->spaceType == DRAV_SPACE_TYPE_VOLUME ||
           pCanDo->spaceType == DRAV_SPACE_TYPE_ISCSI_LUN;
}

// A result other than 1 counts as not supported.
int HA_IsSupport(void) {
    return DRAVHAIsRunning() == 1;
}
// 0 means nothing found: ConfFind and VSpaceLayerConfSearch take only 1 as a hit and otherwise
// return NULL.
int HA_ConfSearch(const VSPACE_LAYER_PARAM *, void **) {
    return 0;
}
void *HA_ConfGet(void) {
    return nullptr;
}
void HA_ConfFree(void *) {}
