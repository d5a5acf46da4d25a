/*
 * Virtual-space layers: the status file "/tmp/vspace_layer.status" (one line
 * per space that carries a layer, under flock on "/tmp/vspace_layer.lock",
 * archived to "/etc/space/vspace_layer.conf"), its entries and the lookups
 * that the space enumeration makes in it.
 */
#ifndef DRAV_VSPACE_H
#define DRAV_VSPACE_H

#include <stdio.h>

#include "qlibc.h"
#include "drav_space.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Layer type bits, in the stacking order HA, SNAPSHOT_ORG, FCACHE. */
#define DRAV_VSPACE_LAYER_FCACHE 1
#define DRAV_VSPACE_LAYER_SNAPSHOT_ORG 2
#define DRAV_VSPACE_LAYER_HA 4

/* Lock modes. */
#define DRAV_VSPACE_LOCK_SHARED 1
#define DRAV_VSPACE_LOCK_EXCLUSIVE 2

/* One item of an entry (list node). */
typedef struct _tag_VSPACE_LAYER_ENTRY_ {
    int type; /* the type bit of the layer the item names, -1 for another name */
    char *szKey;
    char *szValue;
    struct _tag_VSPACE_LAYER_ENTRY_ *pNext;
} VSPACE_LAYER_ENTRY;

/* Which entry DRAVVirtualSpaceLayerGet reads: by its status key, or else by
 * the space path of its "SPACE" item. */
typedef struct _tag_VSPACE_LAYER_KEY_ {
    const char *szKey;
    const char *szSpacePath;
} VSPACE_LAYER_KEY;

int DRAVVirtualSpaceLayerLock(int mode, FILE **ppLock);
void DRAVVirtualSpaceLayerUnlock(FILE **ppLock);
FILE *DRAVVirtualSpaceLayerOpen(FILE **ppLock, const char *szMode);
void DRAVVirtualSpaceLayerClose(FILE *fp, FILE **ppLock);
int DRAVVirtualSpaceLayerConfArchive(void);
int DRAVVirtualSpaceLayerEntryParse(const char *szEntry, QLIBSZHASH **ppHash,
                                    VSPACE_LAYER_ENTRY **ppList);
void DRAVVirtualSpaceLayerListFree(VSPACE_LAYER_ENTRY **ppList);
int DRAVVirtualSpaceLayerGet(const char *szFile, const VSPACE_LAYER_KEY *pKey, QLIBSZHASH **ppHash,
                             VSPACE_LAYER_ENTRY **ppList);
int DRAVVirtualSpaceLayerSpacePathGet(const char *szDevPath, char *szSpacePath, int cbSpacePath);
int DRAVVirtualSpaceInfoCheck(SPACE_INFO *pSpace);

/* Which entry DRAVVirtualSpaceLayerPathGet reads: the one whose "REFERENCE"
 * is szReference when it is given, else the one whose "SPACE" is szSpacePath. */
typedef struct _tag_VSPACE_LAYER_REF_ {
    const char *szReference;
    const char *szSpacePath;
} VSPACE_LAYER_REF;

/* Writing entries: the items SPACE, the layers in stacking order, REFERENCE. */
char *DRAVVirtualSpaceLayerEntryToStr(const QLIBSZHASH *pHash);
int DRAVVirtualSpaceLayerSet(const char *szKey, const QLIBSZHASH *pHash);
/* A NULL key removes the whole file. */
int DRAVVirtualSpaceLayerDelete(const char *szKey, int fArchive);
int DRAVVirtualSpaceLayerInit(const SPACE_INFO *pSpace, QLIBSZHASH **ppHash);
/* The mask of the type bits of the layers on the space; 0 for none. */
int DRAVVirtualSpaceLayerNumGet(const SPACE_INFO *pSpace, int *pMask);
int DRAVVirtualSpaceLayerPathGet(int type, const VSPACE_LAYER_REF *pRef, char *szPath, int cbPath);

/* The layer operation table and its driver. A request's three words mean, by
 * operation: create and load {device under the layer, the space, the layer's
 * configuration or NULL}; delete {the layer's device, the space, device under
 * it}; unload {the layer's device, the space}; resize {the space, device under
 * the layer}; conf search {the space, handle of fnLayerConfGet}; status {the
 * layer's device, the space}. */
typedef struct _tag_VSPACE_LAYER_PARAM_ {
    const void *first;
    const void *second;
    const void *third;
} VSPACE_LAYER_PARAM;

/* The request of fnLayerCanDo; action 0 create, 1 delete, 2 load, 3 unload,
 * others as DRAVVirtualSpaceCanDo's. */
typedef struct _tag_VSPACE_LAYER_CANDO_ {
    int spaceType; /* DRAV_SPACE_TYPE_* */
    void *pConf;
    int action;
    int fCreate; /* 1 when the layer is being created on request */
} VSPACE_LAYER_CANDO;

#define DRAV_VSPACE_CHANGE_REFERENCE 1
#define DRAV_VSPACE_CHANGE_RAID_UUID 2

typedef struct _tag_VSPACE_LAYER_CHANGE_ {
    int flags; /* DRAV_VSPACE_CHANGE_* */
    SPACE_INFO *pSpace;
    const char *szKey; /* the space's status key before the change */
    const char *szNewRaidUUID;
    const char *szNewReference;
} VSPACE_LAYER_CHANGE;

/* Size of the device output of create and load. */
#define DRAV_VSPACE_DEV_SIZE 128
/* What the driver counts for a missing operation. */
#define DRAV_VSPACE_NOT_IMPLEMENTED (-99)

/* One row of the table; a missing operation is NULL. Results: 0 or above on
 * success; can-do and is-support 1 yes, 0 no; conf search 1 when found. */
typedef struct _tag_VSPACE_LAYER_OPS_ {
    int type;
    const char *name;
    int (*fnLayerCreate)(const VSPACE_LAYER_PARAM *pParam, char *szDev);
    int (*fnLayerDelete)(const VSPACE_LAYER_PARAM *pParam);
    int (*fnLayerLoad)(const VSPACE_LAYER_PARAM *pParam, char *szDev);
    int (*fnLayerUnLoad)(const VSPACE_LAYER_PARAM *pParam);
    int (*fnLayerChange)(const VSPACE_LAYER_CHANGE *pChange);
    int (*fnLayerResize)(const VSPACE_LAYER_PARAM *pParam);
    int (*fnLayerStatus)(const VSPACE_LAYER_PARAM *pParam, int *pAlive);
    int (*fnLayerInit)(int stage);
    int (*fnLayerCanDo)(const VSPACE_LAYER_CANDO *pCanDo);
    int (*fnLayerIsSupport)(void);
    int (*fnLayerConfSearch)(const VSPACE_LAYER_PARAM *pParam, void **ppConf);
    void *(*fnLayerConfGet)(void);
    void (*fnLayerConfFree)(void *pHandle);
    int (*fnLayerExtra)(const VSPACE_LAYER_PARAM *pParam);
} VSPACE_LAYER_OPS;

const VSPACE_LAYER_OPS *VSpaceImplGet(int type);
const char *VSpaceLayerNameGet(int type);
void *VSpaceLayerConfGet(int type);
void *VSpaceLayerConfSearch(int type, const VSPACE_LAYER_PARAM *pParam);
void VSpaceLayerConfFree(int type, void *pHandle);
int VSpaceLayerIsResizable(int mask);
int VSpaceLayerUnderDevGet(int type, const QLIBSZHASH *pHash, char *szDev, int cbDev);
int VSpaceLayerCreate(int type, const char *szUnder, SPACE_INFO *pSpace, void *pConf,
                      QLIBSZHASH **ppHash, char *szDev, int cbDev);
int VSpaceLayerLoad(int type, SPACE_INFO *pSpace, const char *szUnder, void *pConf,
                    QLIBSZHASH **ppHash, char *szDev, int cbDev);
int VSpaceLayerDelete(int type, const char *szLayerDev, SPACE_INFO *pSpace, QLIBSZHASH **ppHash,
                      char *szDev, int cbDev);
int VSpaceLayerUnload(int type, const char *szLayerDev, SPACE_INFO *pSpace, QLIBSZHASH **ppHash,
                      char *szDev, int cbDev);
int VSpaceLayerUnloadChecked(const VSPACE_LAYER_OPS *pOps, const char *szLayerDev,
                             SPACE_INFO *pSpace, QLIBSZHASH **ppHash);
int VSpaceLayerLoadOrCreate(const VSPACE_LAYER_OPS *pOps, const char *szUnder, SPACE_INFO *pSpace,
                            void *pConf, QLIBSZHASH **ppHash, char *szDev, int cbDev);
/* mode 1: gives the device under the layer; mode 2: the layer's own device when present. */
int VSpaceLayerUnloadAbove(const char *szKey, const char *szSpacePath, int type,
                           QLIBSZHASH **ppHash, int mode, char *szDev, int cbDev);
int VSpaceLayerReloadAbove(int type, const char *szBase, const char *szKey, SPACE_INFO *pSpace,
                           QLIBSZHASH **ppHash, char *szDev, int cbDev);
int VSpaceLayerUnloadAll(const char *szSpacePath, QLIBSZHASH **ppHash, char *szDev, int cbDev,
                         int *pMask);
int VSpaceLayerResizeAll(SPACE_INFO *pSpace, int mask, const QLIBSZHASH *pHash, char *szDev,
                         int cbDev);
int VSpaceLayerChangeAll(SPACE_INFO *pSpace, int flags, const char *szNewReference,
                         const char *szKey, const char *szNewRaidUUID, int mask);
int VSpaceLayerSpaceFill(const QLIBSZHASH *pHash, SPACE_INFO *pSpace);
int VSpaceLayerEntryCommit(const char *szKey, const QLIBSZHASH *pHash, SPACE_INFO *pSpace,
                           char *szDev, int cbDev);
int VSpaceStageStep(int stage, int type, int target, int *pReached, int *pResult);

/* Operations on the layers of one space. */
typedef struct _tag_VSPACE_NOTIFY_ {
    int code;
    int value;
    int reserved;
} VSPACE_NOTIFY;
typedef void (*VSPACE_CALLBACK)(const VSPACE_NOTIFY *pNotify);

typedef struct _tag_VSPACE_CHANGE_REQ_ {
    int flags; /* DRAV_VSPACE_CHANGE_* */
    SPACE_INFO *pSpace;
    const char *szNewReference;
    const char *szNewRaidUUID;
    VSPACE_CALLBACK fnCallback; /* may be NULL */
} VSPACE_CHANGE_REQ;

typedef struct _tag_VSPACE_CONF_ {
    int type;
    void *pHandle;
} VSPACE_CONF;

/* Type 0 or 7 asks about no particular layer. */
#define DRAV_VSPACE_LAYER_ANY 7

int DRAVVirtualSpaceCommonInputGet(const SPACE_INFO *pSpace, char **pszKey, QLIBSZHASH **ppHash);
void DRAVVirtualSpaceCommonInputFree(char *szKey, QLIBSZHASH *pHash);
int DRAVVirtualSpaceCanDo(const SPACE_INFO *pSpace, int action, int type, int *pAroundLayers);
int DRAVVirtualSpaceCreate(SPACE_INFO *pSpace, int type, void *pConf, char *szDev, int cbDev);
int DRAVVirtualSpaceDelete(SPACE_INFO *pSpace, int type, char *szDev, int cbDev);
int DRAVVirtualSpaceDeleteAll(SPACE_INFO *pSpace, char *szDev, int cbDev);
int DRAVVirtualSpaceChangeAll(const VSPACE_CHANGE_REQ *pReq);
int VSpaceCallbackInvoke(VSPACE_CALLBACK fnCallback, int code, int value);
int DRAVVirtualSpaceConfEnum(VSPACE_CONF **ppList);
void DRAVVirtualSpaceConfListFree(VSPACE_CONF *pList);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_VSPACE_H */
