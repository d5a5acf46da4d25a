// The rows of the layer operation table and what the driver shares.
#pragma once

#include "storage/vspace/vspace_internal.h"

namespace drav::vspace {

// The request's words as the operations read them.
inline const char *Text(const void *p) {
    return static_cast<const char *>(p);
}
inline SPACE_INFO *Space(const void *p) {
    return static_cast<SPACE_INFO *>(const_cast<void *>(p));
}

// The table, in stacking order, ended by a row of type 0.
extern const VSPACE_LAYER_OPS kOps[];

// The value of an item that is present and not empty, else NULL.
inline const char *Present(const QLIBSZHASH *pHash, const char *szName) {
    const char *v = pHash != nullptr ? QLIBCSzHashGetValue(pHash, szName) : nullptr;
    return v != nullptr && v[0] != '\0' ? v : nullptr;
}

// The configuration of the row that belongs to the space, through a handle of
// its own: found or NULL; *pHandle is to be freed through the row.
void *ConfFind(const VSPACE_LAYER_OPS &ops, SPACE_INFO *pSpace, void **pHandle);

}  // namespace drav::vspace

// Replication to the HA partner.
int HA_Create(const VSPACE_LAYER_PARAM *pParam, char *szDev);
int HA_Delete(const VSPACE_LAYER_PARAM *pParam);
int HA_Load(const VSPACE_LAYER_PARAM *pParam, char *szDev);
int HA_UnLoad(const VSPACE_LAYER_PARAM *pParam);
int HA_Resize(const VSPACE_LAYER_PARAM *pParam);
int HA_Status(const VSPACE_LAYER_PARAM *pParam, int *pAlive);
int HA_Init(int stage);
int HA_CanDo(const VSPACE_LAYER_CANDO *pCanDo);
int HA_IsSupport(void);
int HA_ConfSearch(const VSPACE_LAYER_PARAM *pParam, void **ppConf);
void *HA_ConfGet(void);
void HA_ConfFree(void *pHandle);

// The device-mapper snapshot origin of a volume.
int SnapshotOrg_Create(const VSPACE_LAYER_PARAM *pParam, char *szDev);
int SnapshotOrg_Delete(const VSPACE_LAYER_PARAM *pParam);
int SnapshotOrg_Load(const VSPACE_LAYER_PARAM *pParam, char *szDev);
int SnapshotOrg_UnLoad(const VSPACE_LAYER_PARAM *pParam);
int SnapshotOrg_Resize(const VSPACE_LAYER_PARAM *pParam);
int SnapshotOrg_Status(const VSPACE_LAYER_PARAM *pParam, int *pAlive);
int SnapshotOrg_Init(int stage);
int SnapshotOrg_CanDo(const VSPACE_LAYER_CANDO *pCanDo);
int SnapshotOrg_IsSupport(void);
int SnapshotOrg_ConfSearch(const VSPACE_LAYER_PARAM *pParam, void **ppConf);
void *SnapshotOrg_ConfGet(void);
void SnapshotOrg_ConfFree(void *pHandle);

// The SSD flash cache, through its library.
int FlashCache_Create(const VSPACE_LAYER_PARAM *pParam, char *szDev);
int FlashCache_Delete(const VSPACE_LAYER_PARAM *pParam);
int FlashCache_Load(const VSPACE_LAYER_PARAM *pParam, char *szDev);
int FlashCache_UnLoad(const VSPACE_LAYER_PARAM *pParam);
int FlashCache_Change(const VSPACE_LAYER_CHANGE *pChange);
int FlashCache_Status(const VSPACE_LAYER_PARAM *pParam, int *pAlive);
int FlashCache_Init(int stage);
int FlashCache_CanDo(const VSPACE_LAYER_CANDO *pCanDo);
int FlashCache_IsSupport(void);
int FlashCache_ConfSearch(const VSPACE_LAYER_PARAM *pParam, void **ppConf);
void *FlashCache_ConfGet(void);
void FlashCache_ConfFree(void *pHandle);
int FlashCache_Extra(const VSPACE_LAYER_PARAM *pParam);
