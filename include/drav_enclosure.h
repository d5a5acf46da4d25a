/*
 * SAS enclosures: the head unit and the expansion units chained behind it,
 * recognised by their expanders, read through sysfs and SMP, ordered along
 * their valid links, and kept as one contiguous serialized block (process
 * cache and the shared snapshot "/tmp/.encSnapShot").
 */
#ifndef DRAV_ENCLOSURE_H
#define DRAV_ENCLOSURE_H

#include <stdint.h>

#include "qlibc.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Enclosure model ids (0: any other expander, ignored). */
#define ENCLOSURE_MODEL_HEAD 1      /* "Dravonix-HN27846kv+" */
#define ENCLOSURE_MODEL_EXPANSION 2 /* "Dravonix-EV9546sas" */

/* Attached device types of an SMP phy. */
#define ENCLOSURE_PHY_END_DEVICE 1
#define ENCLOSURE_PHY_EXPANDER 2

/* The working form of one model (EnclosureModelGet / EnclosureModelFree). */
typedef struct _tag_ENCLOSURE_MODEL_ {
    int32_t phyMapLen;     /* 28 */
    int32_t modelConst[4]; /* copied into ENCLOSURE_INFO, not interpreted */
    int32_t diskCount;
    int32_t portCount;
    int32_t kind;        /* 1 head, 2 expansion */
    const char *szModel; /* the model text prefix */
    int32_t isHead;
    int32_t slotValueCount; /* 12 */
    int32_t cacheCount;
    int *pPhyMap;         /* phyMapLen values: 1-4 port, 6-17 disk slot + 5, 19/20 cache */
    int *pSlotValues;     /* the map values of phys 16 to 27 */
    int *pPortDirections; /* per port: 1 down link, 0 up link */
} ENCLOSURE_MODEL;

/* The SES access of one enclosure. */
typedef struct _tag_ENCLOSURE_HANDLER_ {
    int32_t valid;
    uint64_t ullSasAddr;                  /* of the expander */
    char szSesNode[32];                   /* a SCSI generic node, e.g. sg3 */
    char szExpander[64];                  /* e.g. expander-0:1 */
    char szModel[64];                     /* "%s-%s" of vendor and product id */
    struct _tag_ENCLOSURE_HANDLER_ *next; /* always NULL */
} ENCLOSURE_HANDLER;

/* One wide port of an enclosure. */
typedef struct _tag_ENCLOSURE_PORT_ {
    int32_t remotePort;        /* port number at the other end; 0 until a link is found */
    uint64_t ullRemoteSasAddr; /* expander at the other end; 0 when nothing is attached */
    int32_t valid;             /* 1; cleared when the link is found wrong */
    int32_t direction;         /* 1 down link, 0 up link */
} ENCLOSURE_PORT;

/* One enclosure (DRAVEnclosureInfoInit / DRAVEnclosureInfoFree). */
typedef struct _tag_ENCLOSURE_INFO_ {
    int32_t isHead;
    int32_t kind; /* 1 head, 2 expansion: the model id */
    int32_t modelConst1;
    int32_t modelConst3;
    int32_t diskCount;
    int32_t portCount;
    uint64_t ullSasAddr; /* of the enclosure's expander */
    char szModel[64];
    int32_t modelConst4;
    int32_t modelConst2;
    int *pDisks; /* per disk slot: N of the disk sas<N> in it, 0 when empty */
    int32_t cacheCount;
    int *pCaches; /* the same for the cache slots */
    ENCLOSURE_HANDLER handler;
    ENCLOSURE_PORT *ports;
} ENCLOSURE_INFO;

/* One node per enclosure; notReady is the same in every node. */
typedef struct _tag_ENCLOSURE_LIST_ {
    ENCLOSURE_INFO *info;
    struct _tag_ENCLOSURE_LIST_ *next;
    int32_t notReady; /* some enclosure failed to be read */
} ENCLOSURE_LIST;

/* One phy of an expander as SMP DISCOVER LIST reports it. */
typedef struct _tag_ENCLOSURE_PHY_ {
    int32_t phyId;
    uint64_t ullAttachedSasAddr;
    int32_t attachedPhyId;
    int32_t attachedDeviceType; /* ENCLOSURE_PHY_* */
    struct _tag_ENCLOSURE_PHY_ *next;
} ENCLOSURE_PHY;

/* Models. */
int DRAVEnclosureModelIdGet(const char *szExpander);
int EnclosureModelGet(int modelId, ENCLOSURE_MODEL **ppModel);
int EnclosureModelFree(ENCLOSURE_MODEL *pModel);
int EnclosureModelPhySlotGet(int modelId, int phyId);
int EnclosureModelMaxDiskGet(int modelId);

/* Expanders in sysfs. */
int DRAVEnclosureExpanderEnum(QLIBSZLIST **ppList);
int DRAVEnclosureExpanderModelGet(const char *szExpander, char *szBuf, int cbBuf);
int DRAVEnclosureFileContentGet(const char *szPath, char *szBuf, int cbBuf);
int DRAVEnclosureSASAddressGet(const char *szPath, uint64_t *pullAddr);
int DRAVSESExpanderDevNodeGet(const char *szExpander, char *szBuf, int cbBuf);
int DRAVEnclosureExpanderInfoGet(const char *szExpander, ENCLOSURE_HANDLER *pHandler);
int DRAVSMPExpanderPhyEnum(uint64_t ullSasAddr, ENCLOSURE_PHY **ppList);
int DRAVSMPPhyListFree(ENCLOSURE_PHY *pList);

/* Enclosure records. */
int DRAVEnclosureInfoInit(ENCLOSURE_INFO **ppInfo, int modelId);
int DRAVEnclosureInfoFree(ENCLOSURE_INFO *pInfo);
int DRAVEnclosureInfoGet(const char *szExpander, ENCLOSURE_INFO *pInfo);
int DRAVEnclosureIsInternal(const ENCLOSURE_INFO *pInfo);
int DRAVEnclosurePortCountGet(const ENCLOSURE_INFO *pInfo);
int WidePortInvalidSet(ENCLOSURE_INFO *pInfo, int index);
int DRAVEnclosureHandlerSelect(const ENCLOSURE_INFO *pInfo, char *szBuf, int cbBuf);
int DRAVEnclosureIdGet(const ENCLOSURE_INFO *pInfo, int *pId);

/* Enclosure lists. */
int DRAVEnclosureListInit(ENCLOSURE_LIST **ppNode);
int DRAVEnclosureListFree(ENCLOSURE_LIST *pList);
int DRAVEnclosureListEnum(ENCLOSURE_LIST **ppList);
int DRAVEnclosureEnumByValidLink(ENCLOSURE_LIST **ppList, int *pComplete);
int EnclosureListDiskFind(ENCLOSURE_LIST *pList, ENCLOSURE_INFO **ppInfo, int diskNum);

/*
 * Serialized lists. The in-memory form is one heap block of nodes, each node
 * followed by its record, disk numbers, cache numbers, ports and the 32-bit
 * enclosure id, with ordinary pointers into the block. The stored form (the
 * process cache, "/tmp/.encSnapShot") is the appliance's byte layout: 12-byte
 * block headers and 296-byte records, little-endian, offsets in place of
 * pointers. This build's pointers do not fit that layout, so the two forms
 * are converted into separate buffers rather than in place.
 */
int EnclosureListSerialize(const ENCLOSURE_LIST *pList, void *pBuf, int cbBuf);
int DRAVEnclosureSerializedListGet(void **ppBuf);
/* In-memory form to stored form: the stored size, or -1. */
int EnclosureListSerializedToOffsets(const ENCLOSURE_LIST *pSerialized, void *pStored,
                                     int cbStored);
/* Stored form of cbStored bytes to a new in-memory block: 0 / -1. */
int EnclosureListDeserialize(const void *pStored, int cbStored, ENCLOSURE_LIST **ppSerialized);
int EnclosureSerializedRecordSize(const ENCLOSURE_INFO *pInfo);
int EnclosureSerializedListIsValid(const ENCLOSURE_LIST *pSerialized);
int EnclosureSerializedIdGet(const ENCLOSURE_INFO *pInfo, int *pId);
int EnclosureSerializedListFree(ENCLOSURE_LIST *pSerialized);
int DRAVEnclosureListCacheGet(ENCLOSURE_LIST **ppList);
int DRAVEnclosureListCacheFree(ENCLOSURE_LIST *pList);
int DRAVEnclosureListSnapshotGet(ENCLOSURE_LIST **ppList);
int DRAVEnclosureListSnapshotFree(ENCLOSURE_LIST *pList);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_ENCLOSURE_H */
