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

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_VSPACE_H */
