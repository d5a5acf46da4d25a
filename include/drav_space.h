/*
 * Storage spaces: the record of one space and the filter that chooses spaces,
 * their enumeration from the space map, the live arrays and volume groups,
 * the spaces being built and the virtual-space layers; the space map reader
 * and the build files that the programs building spaces leave in "/tmp/space".
 */
#ifndef DRAV_SPACE_H
#define DRAV_SPACE_H

#include <stdint.h>

#include "qlibc.h"
#include "drav_lvm.h"
#include "drav_raid.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Space type bits (1, 2, 4 and 16 come with the LVM header). */
#define DRAV_SPACE_TYPE_SSD_CACHE 8

/* Layout kinds (SPACE_INFO.layoutKind); build files bring others (4, 5). */
#define DRAV_SPACE_LAYOUT_FXR 1        /* a group whose arrays use data partitions from 5 up */
#define DRAV_SPACE_LAYOUT_RAID 2       /* one array, or a group of arrays */
#define DRAV_SPACE_LAYOUT_PARTITION 3  /* a plain partition without an array */
#define DRAV_SPACE_LAYOUT_MULTI_RAID 6 /* a group of arrays on partition 3 only */

/* Status flags (SPACE_INFO.statusFlags). */
#define DRAV_SPACE_FLAG_CRASHED 1
#define DRAV_SPACE_FLAG_DEGRADED 2
#define DRAV_SPACE_FLAG_VG_ABNORMAL 4
#define DRAV_SPACE_FLAG_BUILDING 8 /* being built in step 3 or 15 */

/* Status (SPACE_INFO.status). */
#define DRAV_SPACE_STATUS_NORMAL 1
#define DRAV_SPACE_STATUS_SYNCING 2
#define DRAV_SPACE_STATUS_BUILDING 3

/* Container kinds (SPACE_INFO.containerKind). */
#define DRAV_SPACE_CONTAINER_MIXED 1    /* internal disks and expansion units, or several units */
#define DRAV_SPACE_CONTAINER_INTERNAL 2 /* internal disks only */
#define DRAV_SPACE_CONTAINER_EUNIT 4    /* the disks of one expansion unit */

/* One storage space, a list node (allocated zeroed by DRAVSpaceInfoAlloc,
 * a list freed whole by DRAVSpaceInfoListFree). */
typedef struct _tag_SPACE_INFO_ {
    char szPath[128];       /* identity path */
    char szReference[257];  /* what the space is for */
    char szDevPath[128];    /* device path; szPath when no logical volume lies between */
    char szSnapOrgDev[128]; /* device of the snapshot-origin layer, empty when none */
    char szVSpaceDev[128];  /* device of the top virtual-space layer, empty when none */
    uint32_t layoutKind;
    /* The status block: from statusFlags to buildPid, copied as one unit. */
    uint32_t statusFlags; /* DRAV_SPACE_FLAG_* */
    uint32_t status;      /* DRAV_SPACE_STATUS_* */
    int32_t buildStep;    /* build step, or the kind of resync; -1 when none */
    int32_t buildTask;    /* build task of a space being built */
    uint64_t progressDone;
    uint64_t progressTotal; /* 0 when nothing progresses */
    int32_t buildPid;
    uint32_t containerKind; /* DRAV_SPACE_CONTAINER_* */
    uint32_t type;          /* DRAV_SPACE_TYPE_* */
    uint32_t raidParity;    /* layout kind 1: 1 for RAID 1 or 5, 2 for RAID 6; else 0 */
    uint64_t size;          /* bytes */
    LVM_VG_INFO *pVg;       /* reference counted; NULL when none */
    RAID_LIST *pRaidList;   /* the arrays in order; reference counted */
    struct _tag_SPACE_INFO_ *pNext;
} SPACE_INFO;

/* Criteria for choosing spaces; NULL is a criterion not used, all given ones must hold. */
typedef struct _tag_SPACE_FILTER_ {
    const char *szReference;
    const char *szPath;
    const char *szDiskPath;
    const char *szVgPath;
    const char *szVgUuid;
    const char *szRaidPath;
    const char *szDevPath; /* a device path that differs from the identity path */
    int *pStatus;
    int *pTypeMask;
} SPACE_FILTER;

/* Where the member disks of a space are. */
typedef struct _tag_SPACE_CONTAINER_TYPE_ {
    int kind; /* DRAV_SPACE_CONTAINER_* */
    int internalCount;
    int eboxCount;
} SPACE_CONTAINER_TYPE;

SPACE_INFO *DRAVSpaceInfoAlloc(void);
void DRAVSpaceInfoListFree(SPACE_INFO *pList);
int DRAVSpaceInfoPush(SPACE_INFO **ppList, SPACE_INFO *pInfo);
int DRAVSpaceInfoEnum(const SPACE_FILTER *pFilter, SPACE_INFO **ppList);
int DRAVSpaceInfoEnumByType(int typeMask, SPACE_INFO **ppList);
int DRAVSpaceInfoGet(const char *szPath, SPACE_INFO **ppList);
int DRAVSpaceInfoSearch(SPACE_INFO *pList, const SPACE_FILTER *pFilter, SPACE_INFO **ppFound);
int DRAVSpaceFilterMatch(const SPACE_FILTER *pFilter, const SPACE_INFO *pInfo);
char *DRAVSpaceUUIDGet(const SPACE_INFO *pInfo);
int DRAVSpaceIsUnavailable(const SPACE_INFO *pInfo);
int DRAVSpaceDeviceSizeGet(const char *szDevPath, uint64_t *pSize);
int DRAVSpaceDiskListContainerType(const QLIBSZLIST *pDisks, SPACE_CONTAINER_TYPE *pOut);

/* The space map "/tmp/space/space_mapping.xml": the number of spaces read
 * into *ppList, 0 when the file does not exist, -1. */
int DRAVSpaceMapFileParse(const char *szPath, SPACE_INFO **ppList);

/* One build file "/tmp/space/space_building_<pid>_<n>" (list node). */
typedef struct _tag_SPACE_BUILD_ {
    int32_t pid;
    char szPath[257];   /* reference of a volume or LUN, else the identity path */
    int32_t spaceType;  /* DRAV_SPACE_TYPE_* */
    int32_t deviceType; /* layout kind */
    int32_t step;
    int32_t buildTask;            /* selects the progress source */
    int32_t isAddSpare;           /* non-zero: the last of pDisks is a spare */
    char szPoolPath[128];         /* group path of the pool of a volume or LUN */
    QLIBSZLIST *pBuildingDevices; /* devices whose progress is measured */
    QLIBSZLIST *pDisks;           /* member disks */
    int32_t raidLevel;            /* DRAV_RAID_LEVEL_* */
    char szReuseSpaceId[128];
    char szTargetSpacePath[257];
    int32_t fileNumber; /* second number of the file name */
    struct _tag_SPACE_BUILD_ *pNext;
} SPACE_BUILD;

SPACE_BUILD *DRAVSpaceBuildAlloc(void);
void DRAVSpaceBuildListFree(SPACE_BUILD *pList);
void DRAVSpaceBuildPush(SPACE_BUILD **ppList, SPACE_BUILD *pBuild);
int DRAVSpaceBuildFileGet(SPACE_BUILD **ppList);

/* The description and reuse id of one space (list node; allocated zeroed by
 * DRAVSpaceMetaAlloc, a list freed by DRAVSpaceMetaListFree), as the status
 * file "/tmp/space/space_meta.status" holds them. */
typedef struct _tag_SPACE_META_ {
    char szPath[128]; /* identity path, or "<pool path>/volume_<n>" */
    char szReuseSpaceId[128];
    char szDesc[512];
    struct _tag_SPACE_META_ *pNext;
} SPACE_META;

/* Which records of the status file; NULL is any. */
typedef struct _tag_SPACE_META_FILTER_ {
    const char *szPath;
    const char *szReuseSpaceId;
    const char *szDesc;
} SPACE_META_FILTER;

SPACE_META *DRAVSpaceMetaAlloc(void);
void DRAVSpaceMetaListFree(SPACE_META *pList);
int DRAVSpaceMetaPush(SPACE_META **ppList, SPACE_META *pMeta);
int DRAVSpaceMetaDump2File(const SPACE_META *pList);
int DRAVSpaceMetaEnum(const SPACE_META_FILTER *pFilter, SPACE_META **ppList);
int DRAVSpaceMetaSearch(const SPACE_META_FILTER *pFilter, SPACE_META *pList, SPACE_META **ppFound);
int DRAVSpaceMetaGet(const char *szPath, SPACE_META **ppList);

/* The space block: a record of the space at byte 20480 of each member's whole
 * disk (allocated by DRAVSpaceBlockAlloc, freed by DRAVSpaceBlockFree). */
#define DRAV_BLOCK_MAGIC "DRAVONIX_SUPER_BLOCK"
#define DRAV_BLOCK_OFFSET 20480
#define DRAV_BLOCK_VERSION 5
typedef struct _tag_DRAV_BLOCK_ {
    char szMagic[64];
    uint32_t version; /* 1 to 5 */
    uint32_t type;    /* DRAV_SPACE_TYPE_* */
    char szPath[256];
    char szReuseSpaceId[128];
    char szDesc[512];
    uint32_t isCrossEbox;
    uint32_t cacheMode; /* 3: no cache */
    char szCacheUuid[256];
    uint32_t hasLvm;
    char szVgPath[128];
    char szVgUuid[256];
    uint32_t designedPvCount;
    QLIBSZLIST *pRaidUuids;
} DRAV_BLOCK;

DRAV_BLOCK *DRAVSpaceBlockAlloc(void);
void DRAVSpaceBlockFree(DRAV_BLOCK *pBlock);
void DRAVSpaceBlockReset(DRAV_BLOCK *pBlock);
/* 1 a block was read, 0 the disk holds none, -1. */
int DRAVSpaceDiskBlockGet(const char *szDisk, DRAV_BLOCK *pBlock);
int DRAVSpaceDiskBlockSet(const QLIBSZLIST *pDisks, const DRAV_BLOCK *pBlock);
int DRAVSpaceDiskBlockRemove(const QLIBSZLIST *pDisks);
/* The whole disks of a space into an allocated list, each once, in byte
 * order: their number, -1. */
int DRAVSpaceDiskEnum(const SPACE_INFO *pSpace, QLIBSZLIST **ppDisks);
/* 1, 0 or -1 as DRAVSpaceDiskBlockGet: the first member disk with a block. */
int DRAVSpaceRaidBlockGet(const RAID_INFO *pRaid, DRAV_BLOCK *pBlock);
int DRAVSpaceBlockGet(const SPACE_INFO *pSpace, DRAV_BLOCK *pBlock);
int DRAVSpaceBlockSet(const SPACE_INFO *pSpace, const DRAV_BLOCK *pBlock);
int DRAVSpaceBlockRemove(const SPACE_INFO *pSpace);

/* The fields type to designedPvCount of DRAV_BLOCK, in the same order and widths. */
typedef struct _tag_DRAV_BLOCK_BODY_ {
    uint32_t type;
    char szPath[256];
    char szReuseSpaceId[128];
    char szDesc[512];
    uint32_t isCrossEbox;
    uint32_t cacheMode;
    char szCacheUuid[256];
    uint32_t hasLvm;
    char szVgPath[128];
    char szVgUuid[256];
    uint32_t designedPvCount;
} DRAV_BLOCK_BODY;

/* How DRAVSpaceBlockInit makes a block (the caller zeroes the request). */
#define DRAV_BLOCK_INIT_SPACE 0   /* an existing space, optionally joined by szRaidPath */
#define DRAV_BLOCK_INIT_NEW 1     /* a new space described by blockBody */
#define DRAV_BLOCK_INIT_RAIDS 2   /* the arrays replaced by pRaidUuidList */
#define DRAV_BLOCK_INIT_OLD 3     /* a space made before blocks existed, at szOldPath */
#define DRAV_BLOCK_INIT_DEFAULT 4 /* the default volume */
typedef struct _tag_SPACE_BLOCK_INIT_ {
    int32_t kind;
    SPACE_INFO *pSpace;
    const char *szRaidPath;
    DRAV_BLOCK_BODY blockBody;
    QLIBSZLIST *pRaidUuidList;
    QLIBSZLIST *pRaidPathList;
    QLIBSZLIST *pDiskList;
    const char *szOldPath; /* "/dev/vg%d" or "/dev/md%d" */
} SPACE_BLOCK_INIT;

/* What changed in a space after a migration or an expansion. */
typedef struct _tag_SPACE_BLOCK_UPDATE_ {
    SPACE_INFO *pSpace;
    const char *szRaidPath; /* an array that joins the space, or NULL */
    const char *szOldUuid;  /* one RAID UUID replaced by szNewUuid, or both NULL */
    const char *szNewUuid;
    QLIBSZLIST *pNewDisks; /* disks that join; required, may be empty */
} SPACE_BLOCK_UPDATE;

int DRAVSpaceBlockInit(const SPACE_BLOCK_INIT *pInit, DRAV_BLOCK *pBlock);
int DRAVSpaceBlockUpdate(const SPACE_BLOCK_UPDATE *pUpdate);

/* Names no space uses yet, count of them pushed onto *ppList: 0, -1. */
#define DRAV_SPACE_UNUSED_VOLUME 1    /* "/volume%d" */
#define DRAV_SPACE_UNUSED_MD 2        /* "/dev/md%d" from 2 */
#define DRAV_SPACE_UNUSED_VG 3        /* "/dev/vg%d" from 1 */
#define DRAV_SPACE_UNUSED_VG_HIGH 4   /* "/dev/vg%d" from 1000 */
#define DRAV_SPACE_UNUSED_REUSE_ID 5  /* "reuse_%d" */
#define DRAV_SPACE_UNUSED_SSD_CACHE 6 /* "ssd_%d" */
int DRAVSpacePathUnusedGet(int kind, int count, QLIBSZLIST **ppList);
/* The first unused reuse id into the buffer: 0, -1. */
int DRAVSpaceReuseIdGet(char *szBuf, int cbBuf);

/* Storage locks: System V semaphores named by lock files under
 * "/tmp/space/lock", one per lock bit. DRAVSpaceLock gives the semaphore id
 * for DRAVSpaceUnlock, or -1 (0x2E00 after the time-out; -1 waits). */
int DRAVSpaceLock(int bit, int timeoutSec);
void DRAVSpaceUnlock(int id);
const char *DRAVSpaceLockPathGet(int bit);
int DRAVSpaceTmpFolderCreate(void);
/* 1 when the disks lie in more than one enclosure, else 0. */
int DRAVSpaceIsCrossEbox(const QLIBSZLIST *pDisks);

/* The space map rebuilt from the running arrays, their space blocks, the
 * volume groups and the pools' stores: the number of spaces written, -1.
 * DRAVSpaceMapFileWrite writes the map, a history copy with the member disks
 * under "/etc/space" (the newest 20 kept) and the metadata status file. */
int DRAVSpaceMapFileDump(void);
int DRAVSpaceMapFileWrite(const SPACE_INFO *pList, const SPACE_META *pMeta);

/* The pool metadata store: a table of key/value pairs at the start of the
 * pool's logical volume "<vg path>/drav_vg_reserved_area". */
#define DRAV_POOL_META_MAGIC "DRAVONIX_POOL_META_SUPER_BLOCK"
#define DRAV_POOL_META_LV "drav_vg_reserved_area"
#define DRAV_POOL_META_DELETED "@deleted" /* the key of a free slot */
#define DRAV_POOL_META_FIELD 1024         /* bytes of a key and of a value */
#define DRAV_POOL_META_HEADER_SIZE 72

/* An open store (filled by DRAVSpacePoolMetaOpen; the caller zeroes it). */
typedef struct _tag_POOL_META_ {
    int32_t fd;       /* -1 when not open */
    char szPath[260]; /* for messages; left as the caller set it */
    char szMagic[64]; /* as read */
    uint32_t version; /* as read */
    uint32_t count;   /* live entries, kept in step with the header */
} POOL_META;

/* The header as read by DRAVSpacePoolMetaHeaderRead. */
typedef struct _tag_POOL_META_HEADER_ {
    char szMagic[64];
    uint32_t version;
    uint32_t count;
} POOL_META_HEADER;

/* The operations of one store version. */
typedef struct _tag_POOL_META_OPS_ {
    int (*fnMetaAdd)(POOL_META *pMeta, const char *szKey, const char *szValue);
    int (*fnMetaGetValue)(POOL_META *pMeta, const char *szKey, char *szBuf, int cbBuf);
    int (*fnMetaGetKey)(POOL_META *pMeta, const char *szValue, char *szBuf, int cbBuf);
    int (*fnMetaUpdate)(POOL_META *pMeta, const char *szKey, const char *szValue);
    int (*fnMetaDelete)(POOL_META *pMeta, const char *szKey);
    int (*fnMetaEnum)(POOL_META *pMeta, QLIBSZHASH **ppHash);
    uint32_t version;
} POOL_META_OPS;

/* A look-up by key, or by value when the key is NULL. */
typedef struct _tag_POOL_META_QUERY_ {
    const char *szKey;
    const char *szValue;
} POOL_META_QUERY;

/* What a logical volume of a pool is (DRAVSpacePoolLvNameParse). */
typedef struct _tag_POOL_LV_QUERY_ {
    const DRAV_BLOCK *pBlock; /* the array's space block; needed for "lv" */
    const char *szLvName;
    const char *szVgPath;
} POOL_LV_QUERY;

/* Which logical-volume name a reference has or gets (DRAVSpacePoolLvNameGet). */
typedef struct _tag_POOL_LV_NAME_QUERY_ {
    const char *szReference;
    const char *szVgPath;
    const char *szWantedName; /* NULL or empty: none */
} POOL_LV_NAME_QUERY;

/* flags: 0 read-only, 2 read-write (O_RDWR). */
int DRAVSpacePoolMetaOpen(const char *szVgPath, int flags, POOL_META *pMeta, POOL_META_OPS *pOps);
void DRAVSpacePoolMetaClose(POOL_META *pMeta);
int DRAVSpacePoolMetaHeaderRead(int fd, POOL_META_HEADER *pHeader);
int DRAVSpacePoolMetaHeaderSet(const POOL_META *pMeta);
int DRAVSpacePoolMetaEnum(const char *szVgPath, QLIBSZHASH **ppHash);
int DRAVSpacePoolMetaGet(const char *szVgPath, const POOL_META_QUERY *pQuery, char *szBuf,
                         int cbBuf);
int DRAVSpacePoolMetaDelete(const char *szVgPath, const char *szKey);
int DRAVSpacePoolLvNameParse(const POOL_LV_QUERY *pQuery, char *szRef, int cbRef, int *pType);
int DRAVSpacePoolLvNameGet(const POOL_LV_NAME_QUERY *pQuery, char *szName, int cbName);
int DRAVSpacePoolLvDelete(const char *szVgPath, const char *szLv);

/* Storage tasks: what a task on a space or one of its arrays may take. */
#define DRAV_SPACE_TASK_ANY 3           /* a task every available FXR space with arrays allows */
#define DRAV_SPACE_TASK_REPAIR 4        /* disks in place of missing members */
#define DRAV_SPACE_TASK_EXPAND 5        /* adding disks */
#define DRAV_SPACE_TASK_HEALTHY 6       /* a healthy array that is not RAID 0, RAID 10 or linear */
#define DRAV_SPACE_TASK_TO_RAID1 7      /* Basic to RAID 1 */
#define DRAV_SPACE_TASK_TO_RAID5 8      /* RAID 1 to RAID 5 */
#define DRAV_SPACE_TASK_RAID5 9         /* a RAID 5 */
#define DRAV_SPACE_TASK_MIRROR 10       /* a RAID 1 of two or more disks */
#define DRAV_SPACE_TASK_SPARE 11        /* a RAID 1, or a RAID 5 without spare disks */
#define DRAV_SPACE_TASK_PARITY 21       /* a healthy RAID 5 or RAID 6 */
#define DRAV_SPACE_DISKS_ANY 9999       /* maxDisks: as many as are offered */
#define DRAV_SPACE_LAYOUT_EUNIT_RAID 4  /* old expansion-unit RAID, one array chosen */
#define DRAV_SPACE_LAYOUT_EUNIT_GROUP 5 /* old expansion-unit RAID, arrays counted together */

/* The disks a task asks for; -1 is no bound, memberSize 0 takes any disk. */
typedef struct _tag_SPACE_DISK_LIMIT_ {
    int32_t maxDisks;
    int32_t minDisks;
    uint64_t memberSize; /* bytes */
} SPACE_DISK_LIMIT;

/* 1 the task may run (pLimit filled when given), 0 it may not, -1 for a NULL space. */
int DRAVSpaceCanDo(int task, const SPACE_INFO *pSpace, SPACE_DISK_LIMIT *pLimit);
int DRAVSpaceIsRaidCanDo(int task, const RAID_INFO *pRaid, SPACE_DISK_LIMIT *pLimit);
/* The disk counts a new array of the level needs; the max is the result. */
int DRAVSpaceRaidDiskLimitGet(int level, SPACE_DISK_LIMIT *pLimit);
/* 0 when the disks big enough for the limit are as many as it asks, else -1. */
int DRAVSpaceDiskCheckLimit(const QLIBSZLIST *pDisks, const SPACE_DISK_LIMIT *pLimit);
/* 1 when a disk belongs to a space of any type, 0 when none does, -1. */
int DRAVSpaceDiskIsInUse(const QLIBSZLIST *pDisks);
/* 0 all disks are big enough for the task on the space, 1 one is too small, -1. */
int DRAVSpaceDiskIsSizeEnoughForAction(int task, const SPACE_INFO *pSpace,
                                       const QLIBSZLIST *pDisks);

/* Sectors a disk keeps before its data (DRAVSpaceDiskReservedSizeGet). */
#define DRAV_SPACE_RESERVED_CYLINDER 1  /* the cylinder allowance, 16096 */
#define DRAV_SPACE_RESERVED_SYSTEM 2    /* the system area of the layout version */
#define DRAV_SPACE_RESERVED_REMAINDER 4 /* the disk's sectors modulo 32 */
typedef struct _tag_SPACE_RESERVED_REQ_ {
    int32_t flags;
    uint64_t diskSize;      /* sectors, for the remainder */
    const int32_t *version; /* for the system area; NULL: that of the system disks */
} SPACE_RESERVED_REQ;
/* Sectors, 0 on failure. */
uint64_t DRAVSpaceDiskReservedSizeGet(const SPACE_RESERVED_REQ *pReq);

/* What DRAVSpaceMinimalDiskSizeGet measures. */
typedef struct _tag_SPACE_MINIMAL_REQ_ {
    const SPACE_INFO *pSpace;
    const char *szRaidPath; /* only this array of the space; NULL: all */
    const int32_t *version; /* layout version of the system area; NULL: the system disks' */
} SPACE_MINIMAL_REQ;
/* The smallest disk (bytes) the space can take into *pSize: 0, -1. */
int DRAVSpaceMinimalDiskSizeGet(const SPACE_MINIMAL_REQ *pReq, uint64_t *pSize);

/* Data partitions of member disks: plan kinds. */
#define DRAV_SPACE_PLAN_PRIMARY 1 /* one primary data partition 3 per disk */
#define DRAV_SPACE_PLAN_TIERS 2   /* tiers of logical partitions 5 and up */
#define DRAV_SPACE_PLAN_WHOLE 3   /* whole disks */

/* One node of a plan: a partition of one size on each of its disks. */
typedef struct _tag_SPACE_PARTITION_ {
    int32_t partNo; /* -1: the whole disk */
    uint64_t size;  /* sectors */
    QLIBSZLIST *pDisks;
    struct _tag_SPACE_PARTITION_ *pNext;
} SPACE_PARTITION;

/* One disk's sectors as the planning hands them out. */
typedef struct _tag_SPACE_DISK_SIZE_ {
    char disk[32];
    uint64_t size;        /* sectors */
    uint64_t usable;      /* size less its remainder modulo 32 */
    uint64_t unallocated; /* usable less the system area, lowered as tiers take it */
} SPACE_DISK_SIZE;

/* The data partition an array of a space occupies on its first member. */
typedef struct _tag_SPACE_PART_RANGE_ {
    int32_t partNo;
    uint64_t start;
    uint64_t end; /* start + size - 1 */
    uint64_t size;
} SPACE_PART_RANGE;

/* The tiers cut from disks' sectors: existing tiers (an expansion) first,
 * joined by the new disks that reach their ends, then new tiers from what is
 * left on the space's disks and the new ones. The arrays' unallocated counts
 * are lowered as the tiers take them. */
typedef struct _tag_SPACE_TIER_REQ_ {
    int32_t redundancy;             /* disks a tier may lose: 1 or 2 */
    const SPACE_PART_RANGE *pTiers; /* the space's tiers in order, or NULL */
    int32_t tierCount;
    SPACE_DISK_SIZE *pSpaceDisks; /* the space's own disks, or NULL */
    int32_t spaceDiskCount;
    SPACE_DISK_SIZE *pNewDisks;
    int32_t newDiskCount;
} SPACE_TIER_REQ;

SPACE_PARTITION *DRAVSpacePartitionListAlloc(void);
void DRAVSpacePartitionListPush(SPACE_PARTITION **ppHead, SPACE_PARTITION *pNode);
void DRAVSpacePartitionListFree(SPACE_PARTITION *pPlan);
/* The plan of tiers appended to *ppPlan: 0, -1 (nothing appended). */
int DRAVSpaceTierPlan(const SPACE_TIER_REQ *pReq, SPACE_PARTITION **ppPlan);
/* The disks sized into a new array *ppSizes (which must hold NULL; the caller
 * frees it): the number of entries, -1. */
int DRAVSpaceDiskSizeEnum(const QLIBSZLIST *pDisks, const int32_t *pVersion,
                          SPACE_DISK_SIZE **ppSizes);
/* The data partition of each array of the space on its first member, by
 * tier into a new array *ppRanges (the caller frees it): their number, -1. */
int DRAVSpaceDiskDataPartitionLayoutGet(const SPACE_INFO *pSpace, SPACE_PART_RANGE **ppRanges);
/* What DRAVSpaceDiskDataPartitionPlan plans for. */
typedef struct _tag_SPACE_PLAN_REQ_ {
    int32_t redundancy; /* tiers of a new FXR space: 1 or 2 */
    int32_t layoutKind; /* DRAV_SPACE_LAYOUT_* */
    const QLIBSZLIST *pDisks;
    int32_t fDisksLayout;     /* the layout version of pDisks, else of the system disks */
    const SPACE_INFO *pSpace; /* the FXR space being expanded, or NULL */
    const RAID_INFO *pRaid;   /* whether array information exists, or NULL */
    const int32_t *pLevel;    /* level bit of the array to be built (plan kinds 1 and 3) */
} SPACE_PLAN_REQ;
/* The plan (the caller frees it) and its kind: 0, -1. */
int DRAVSpaceDiskDataPartitionPlan(const SPACE_PLAN_REQ *pReq, SPACE_PARTITION **ppPlan,
                                   int *pKind);
/* The partition paths of a plan pushed onto the list *ppList holds: 0, -1. */
int DRAVSpacePartitionDump2List(const SPACE_PARTITION *pPlan, QLIBSZLIST **ppList);
/* The plan kind of a layout kind; pRaid tells whether array information exists. */
int DRAVSpaceDiskDataPartitionTypeGet(int layoutKind, const RAID_INFO *pRaid, int *pKind);
/* The data partitions of a plan made: the clean deletes partitions 3 and up on
 * the first node's disks (never on a disk of a space), the create makes the
 * plan's partitions of its kind. 0, -1. */
int DRAVSpaceDiskDataPartitionClean(const SPACE_PARTITION *pPlan);
int DRAVSpaceDiskDataPartitionCreate(int kind, const SPACE_PARTITION *pPlan);
/* A disk's partitions replaced by the system partitions 1 and 2: 0, -1. */
int DRAVSpaceDiskSysPartitionCreate(const char *szDisk);
/* The disks' system partitions made and joined to md0 and md1 (a disk the
 * arrays hold already only gets what it lacks): 0, -1. */
int DRAVSpaceDiskSysPartitionJoin(const QLIBSZLIST *pDisks);
/* The request's disks planned, joined to the system arrays and given their
 * data partitions; the partitions' paths (a new list) and the plan handed
 * back where asked, for the caller to free: 0, -1. */
int DRAVSpaceDiskInit(const SPACE_PLAN_REQ *pReq, QLIBSZLIST **ppPaths, SPACE_PARTITION **ppPlan);

/* Shared libraries opened per operation: a NULL handle is filled by opening
 * the library, a set one serves further look-ups; NULL when not found. */
void *DRAVSpaceDlSymGet(void **ppHandle, const char *szLibrary, const char *szSymbol);
void DRAVSpaceDlClose(void *pHandle);

/* Storage tasks on FXR spaces: the request of a storage program, the RAID
 * actions decided from a data-partition plan and the runner that does them. */
#define DRAV_SPACE_ACTION_CREATE 1   /* a new array joined to the group */
#define DRAV_SPACE_ACTION_REPAIR 4   /* a partition in place of a missing member */
#define DRAV_SPACE_ACTION_EXPAND 5   /* partitions that grow the array */
#define DRAV_SPACE_ACTION_TO_RAID1 7 /* Basic to RAID 1 */
#define DRAV_SPACE_ACTION_TO_RAID5 8 /* RAID 1 to RAID 5 */

/* What the progress callback receives; the list lives for the call only. */
typedef struct _tag_SPACE_TASK_EVENT_ {
    int32_t stage;
    QLIBSZLIST *pItems; /* or NULL */
    SPACE_INFO *pSpace; /* or NULL */
} SPACE_TASK_EVENT;
typedef void (*SPACE_TASK_CALLBACK)(const SPACE_TASK_EVENT *pEvent);

/* Where one disk group of a task goes. */
typedef struct _tag_SPACE_TASK_TARGET_ {
    int32_t isNew;       /* 1: a new array */
    char szRaidPath[64]; /* the existing array */
} SPACE_TASK_TARGET;

typedef struct _tag_SPACE_DISK_GROUP_ {
    QLIBSZLIST *pDisks;
    SPACE_TASK_TARGET target;
    struct _tag_SPACE_DISK_GROUP_ *pNext;
} SPACE_DISK_GROUP;

/* A task as the storage programs describe it; the caller's own fields are
 * not read. */
typedef struct _tag_SPACE_TASK_REQ_ {
    SPACE_INFO *pSpace;
    void *pCallerField1;
    QLIBSZLIST *pDisks; /* whole disks */
    void *pCallerFields2[3];
    SPACE_DISK_GROUP *pGroups; /* or NULL */
    SPACE_TASK_CALLBACK fnNotify;
} SPACE_TASK_REQ;

/* One planned action (list node, allocated zeroed by DRAVSpaceRaidActionAlloc). */
typedef struct _tag_SPACE_RAID_ACTION_ {
    char szMdPath[64];
    int32_t level;  /* DRAV_RAID_LEVEL_* */
    int32_t action; /* DRAV_SPACE_ACTION_* */
    QLIBSZLIST *pPartitions;
    uint64_t size; /* sectors of the tier's partition */
    struct _tag_SPACE_RAID_ACTION_ *pNext;
} SPACE_RAID_ACTION;

/* The request of DRAVSpaceMigrateRaid1To5. */
typedef struct _tag_SPACE_MIGRATE_REQ_ {
    SPACE_INFO *pSpace;
    RAID_INFO *pRaid; /* the RAID 1 */
    const char *szFirstMember;
    const char *szNewPartition;
    SPACE_TASK_CALLBACK fnNotify; /* or NULL */
} SPACE_MIGRATE_REQ;

SPACE_RAID_ACTION *DRAVSpaceRaidActionAlloc(void);
void DRAVSpaceRaidActionListFree(SPACE_RAID_ACTION *pList);
/* The first action stays first; later ones follow it newest first. */
void SpaceRaidActionListInsert(SPACE_RAID_ACTION **ppHead, SPACE_RAID_ACTION *pAction);
/* The actions of a task (4 or 5) on an FXR space: 0 (list possibly empty), -1.
 * The plan's disk lists give up the disks the actions take. */
int DRAVSpaceRaidActionDecide(int task, SPACE_INFO *pSpace, SPACE_PARTITION *pPlan,
                              SPACE_RAID_ACTION **ppList);
int DRAVSpaceRaidAddDisk(const SPACE_TASK_REQ *pReq, const SPACE_RAID_ACTION *pAction,
                         const QLIBSZLIST *pPartitions);
int DRAVSpaceMigrateRaid1To5(const SPACE_MIGRATE_REQ *pReq);
int DRAVSpaceExpandByCreateRaid(SPACE_INFO *pSpace, const char *szMdPath, int level,
                                const QLIBSZLIST *pPartitions);

/* Progress of a task through its callback; nothing without one. */
void SpaceTaskNotify(const SPACE_TASK_REQ *pReq, int stage, QLIBSZLIST *pList);
void SpaceTaskNotifyDisk(const SPACE_TASK_REQ *pReq, int stage, const char *szDisk);
void SpaceTaskNotifyValue(const SPACE_TASK_REQ *pReq, int32_t first, uintptr_t second);
/* 1 the disks may serve the task, 0 not. */
int SpaceTaskDiskCheck(int task, const SPACE_TASK_REQ *pReq);
int SpaceTaskDiskCheckPerRaid(int task, const SPACE_TASK_REQ *pReq);
int SpaceTaskDiskCheckWhole(int task, const SPACE_TASK_REQ *pReq);
/* The disks prepared for the space (data partitions of volumes, LUNs, pools
 * and unused spaces) and the new partitions' paths handed back in a new list,
 * NULL for a type that takes none: 0, -1. */
int SpaceTaskDiskInit(const SPACE_INFO *pSpace, const QLIBSZLIST *pDisks, const RAID_INFO *pRaid,
                      QLIBSZLIST **ppPaths);
/* Decides the actions of an expansion, does them in two passes, rewrites the
 * space map and waits for the rebuilds: 0, -1. */
int SpaceRaidTaskRun(const SPACE_TASK_REQ *pReq, SPACE_PARTITION *pPlan);

/* Snapshot origin: one device-mapper target "vol<N>-origin" per volume. */
int DRAVSpaceSnapshotOriginCreate(SPACE_INFO *pSpace);
int DRAVSpaceSnapshotOriginDelete(SPACE_INFO *pSpace);
int DRAVSpaceSnapshotOriginEnableAll(void);
int DRAVSpaceSnapshotOriginDeleteAll(void);
/* New strings (QLIBCStrFree), NULL when the reference names no volume above 0. */
char *SnapshotOriginNameGet(const char *szReference);
char *SnapshotOriginPathGet(const char *szReference);
unsigned long long SnapshotOriginSizeGet(const char *szDev);
int SnapshotOriginDmCreate(const char *szDev, const char *szReference, char *szBuf, int cbBuf);
int SnapshotOriginLoad(SPACE_INFO *pSpace, const char *szDev);
int SnapshotOriginResize(SPACE_INFO *pSpace, const char *szDev);
int SnapshotOriginDmRemove(const char *szReference, const char *szDev);
int SnapshotOriginUnload(SPACE_INFO *pSpace);
int SnapshotOriginInit(void);
int SnapshotOriginDevFill(SPACE_INFO *pList);

/* SSD caches: the space of type 8 that serves a flash cache. */
typedef struct _tag_SPACE_SSD_CACHE_REQ_ {
    const char *szSpacePath; /* the cached space, by path or reference */
    const char *szReference;
    const char *szCacheDev; /* else the cache's SSD device itself */
} SPACE_SSD_CACHE_REQ;

/* The memory figures of "/proc/meminfo", in KiB. */
int DRAVSystemMemInfoGet(uint32_t *pMemTotal, uint32_t *pMemFree, uint32_t *pBuffers,
                         uint32_t *pCached);
/* 0 with the size a new cache may take and *pFits 1, or size 0 and *pFits 0. */
int DRAVSpaceSSDCacheSizeEvaluate(uint64_t *pSize, int *pFits);
int DRAVSpaceSSDCacheInfoGet(const SPACE_SSD_CACHE_REQ *pReq, SPACE_INFO **ppList);
int DRAVSpaceSSDCacheDelete(const char *szPath);
/* The disks out of the system arrays and the swap list, each left with one
 * cache partition: their paths in a new list *ppParts (the caller frees it).
 * A failure leaves the disks before it prepared. 0 / -1. */
int DRAVSpaceSSDCacheDiskInit(const QLIBSZLIST *pDisks, QLIBSZLIST **ppParts);

/* Deleting a space top down: layers, replication, pool volume or group,
 * arrays, superblocks, space blocks, map. 0 also when no space has the path. */
int DRAVSpaceDelete(const char *szPath);
int SpaceDeleteByInfo(SPACE_INFO *pSpace);
int DRAVSpaceCacheInfoDelete(SPACE_INFO *pSpace);
SPACE_INFO *DRAVSpaceSplitFromList(SPACE_INFO **ppList, SPACE_INFO *pInfo);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_SPACE_H */
