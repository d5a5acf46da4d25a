/*
 * RAID arrays: what the kernel knows of an md array (level, sizes, members,
 * resync progress and status), reference-counted lists of such records, their
 * search, and the enumeration of the arrays of the system. Reading only.
 */
#ifndef DRAV_RAID_H
#define DRAV_RAID_H

#include <stdint.h>

#include <linux/raid/md_u.h>

#include "qlibc.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Level bits: the level field and every level argument of the RAID code. */
#define DRAV_RAID_LEVEL_0 1
#define DRAV_RAID_LEVEL_1 2
#define DRAV_RAID_LEVEL_5 4
#define DRAV_RAID_LEVEL_6 8
#define DRAV_RAID_LEVEL_10 16
#define DRAV_RAID_LEVEL_LINEAR 32

/* RAID status. */
#define DRAV_RAID_STATUS_NORMAL 1
#define DRAV_RAID_STATUS_DEGRADED 2
#define DRAV_RAID_STATUS_CRASHED 4

/* Member states (bits of RAID_DISK.state). */
#define DRAV_RAID_DISK_IN_SYNC 1
#define DRAV_RAID_DISK_FAULTY 2
#define DRAV_RAID_DISK_ERROR 4
#define DRAV_RAID_DISK_RECOVERING 8 /* a spare that holds a slot */
#define DRAV_RAID_DISK_SPARE 16
#define DRAV_RAID_DISK_NOT_MEMBER 32 /* a disk that is not a member */

/* Resync states of RAID_SYNC_STATUS.state. */
#define DRAV_RAID_SYNC_NONE 0
#define DRAV_RAID_SYNC_RUNNING 1
#define DRAV_RAID_SYNC_PENDING 2

/* Path modes of RAID_SEARCH_FILTER.mode. */
#define DRAV_RAID_SEARCH_ARRAY_PATH 1  /* compare with the array path */
#define DRAV_RAID_SEARCH_MEMBER_DISK 2 /* a member on the same whole disk */

/* Resync progress of an array; done and total are in one unit. */
typedef struct _tag_RAID_SYNC_STATUS_ {
    uint32_t state; /* DRAV_RAID_SYNC_* */
    uint64_t done;
    uint64_t total;
} RAID_SYNC_STATUS;

/* One member of an array (allocated zeroed by DRAVRaidDiskListAlloc). */
typedef struct _tag_RAID_DISK_ {
    char path[128]; /* "/dev/" and the member name */
    int32_t state;  /* DRAV_RAID_DISK_* */
    int32_t slot;   /* -1 for none */
    struct _tag_RAID_DISK_ *next;
} RAID_DISK;

/* One array (allocated zeroed by DRAVRaidInfoAlloc, freed by DRAVRaidInfoFree). */
typedef struct _tag_RAID_INFO_ {
    int32_t number;  /* N of /dev/mdN */
    char path[128];  /* "/dev/md%d" */
    char uuid[64];   /* empty after DRAVRaidInfoGet, filled on request */
    int32_t level;   /* DRAV_RAID_LEVEL_*, 0 for another kernel level */
    int32_t sbMajor; /* md superblock version */
    int32_t sbMinor;
    int32_t status; /* DRAV_RAID_STATUS_* */
    RAID_SYNC_STATUS resync;
    uint64_t arraySize;     /* bytes */
    uint64_t componentSize; /* bytes used on each member; 0 for RAID 0 and linear */
    int32_t raidDisks;      /* member slots */
    int32_t activeDisks;
    int32_t spareDisks;
    RAID_DISK *disks;
} RAID_INFO;

/* A list of arrays; the head node's references count its holders (0 after the
 * first push, each further holder raises it). */
typedef struct _tag_RAID_LIST_ {
    RAID_INFO *info;
    struct _tag_RAID_LIST_ *next;
    int32_t references;
} RAID_LIST;

/* What DRAVRaidListSearch looks for; a NULL criterion is not used. */
typedef struct _tag_RAID_SEARCH_FILTER_ {
    const char *path;
    int *resync;
    int *partition;
    int mode; /* DRAV_RAID_SEARCH_* for path */
} RAID_SEARCH_FILTER;

/* What "mdadm -E" tells of a member's superblock (the caller zeroes it). */
typedef struct _tag_RAID_SUPERBLOCK_ {
    int32_t major;
    int32_t minor;
    char uuid[64];
    char mdPath[64]; /* "/dev/md%d" */
    int32_t level;   /* DRAV_RAID_LEVEL_* */
    int32_t raidDevices;
    int32_t role; /* the member's slot, -1 for a spare */
    int32_t events;
} RAID_SUPERBLOCK;

/* 1 when mdadm printed at least one line, 0 when nothing (no superblock), -1. */
int DRAVRaidSuperblockGet(const char *szDevice, RAID_SUPERBLOCK *pSb);
/* 1 when partition 3 or else 5 of the disk carries a superblock naming an
 * array (its number in *pMd when given), 0 when neither does, -1. */
int DRAVRaidDiskIsUsedByRaid(const char *szDisk, int *pMd);

/* What DRAVRaidCreate builds. */
typedef struct _tag_RAID_CREATE_SPEC_ {
    const char *path;   /* array device, required */
    const int *version; /* major, minor; NULL for 1.2 */
    int level;          /* DRAV_RAID_LEVEL_* */
    int spares;
    int raidDevices;
    uint64_t size;     /* bytes; 0: the default */
    QLIBSZLIST *disks; /* member devices, required */
    int resync;        /* 0: created with "--assume-clean" */
} RAID_CREATE_SPEC;

/* What DRAVRaidAssemble assembles. */
typedef struct _tag_RAID_ASSEMBLE_SPEC_ {
    const char *path; /* required */
    const char *uuid; /* NULL: none */
    int force;
    QLIBSZLIST *devices; /* at least one */
} RAID_ASSEMBLE_SPEC;

/* The two system arrays: the root file system and swap. */
typedef struct _tag_RAID_SYSTEM_ {
    RAID_INFO *root; /* "/dev/md0" */
    RAID_INFO *swap; /* "/dev/md1" */
} RAID_SYSTEM;

/* Actions through mdadm: 0 / -1 unless said otherwise. */
int DRAVRaidCreate(const RAID_CREATE_SPEC *pSpec);
int DRAVRaidAssemble(const RAID_ASSEMBLE_SPEC *pSpec);
int DRAVRaidAssembleByInfo(const RAID_INFO *pInfo);
int DRAVRaidAdd(const char *szPath, const char *szDevice);
int DRAVRaidDevCountChange(const char *szPath, int added);
int DRAVRaidRemoveDisk(const char *szPath, const char *szDevice, int failFirst);
int DRAVRaidStop(const char *szPath);
int DRAVRaidRemove(const RAID_INFO *pInfo);
int DRAVRaidCleanSuperblock(const RAID_INFO *pInfo, const char *szUuid);
/* 1 with the UUID of the first member's superblock, 0 the array is not running, -1. */
int DRAVRaidUUIDGet(const char *szPath, char *szBuf, int cbBuf);
/* 1 when the disk (or its partition) carries the array's UUID, else 0; fills pInfo->uuid. */
int DRAVRaidIsDiskBelongTo(RAID_INFO *pInfo, int partition, const char *szDisk);
int DRAVRaidBadSectorRemap(const char *szPath, int on);
int DRAVRaidGenDataScrubbingFilePath(const char *szPath, char *szBuf, unsigned cbBuf);
int DRAVRaidRemoveDataScrubbing(const char *szPath);
int DRAVRaidRebuildWait(const char *szPath, int statusMask);
/* 1 with the member-size limit of new arrays in KiB, else 0 (*pKiB 0). */
int DRAVRaidTestSizeLimitGet(unsigned *pKiB);
uint64_t DRAVRaidMetaReservedGet(const RAID_INFO *pInfo);
int DRAVRaidSystemGet(RAID_SYSTEM *pPair);
void DRAVRaidSystemFree(RAID_SYSTEM *pPair);
int DRAVRaidSystemAdd(const char *szDisk);
/* 1 a member of md0 or md1 (states in *pRoot, *pSwap; 32 for none), 0, -1. */
int DRAVRaidSystemDiskStatusDetailGet(const RAID_SYSTEM *pPair, const char *szDisk, int *pRoot,
                                      int *pSwap);
/* 1 with *pState 1 intact or 2 needs repair, 0 in neither array (32), -1. */
int DRAVRaidSystemDiskStatusGet(const RAID_SYSTEM *pPair, const char *szDisk, int *pState);

/* Records and lists. */
RAID_INFO *DRAVRaidInfoAlloc(void);
void DRAVRaidInfoFree(RAID_INFO *pInfo);
RAID_INFO *DRAVRaidInfoDup(const RAID_INFO *pInfo);
RAID_DISK *DRAVRaidDiskListAlloc(void);
void DRAVRaidDiskListPush(RAID_DISK **ppList, RAID_DISK *pDisk);
void DRAVRaidDiskListFree(RAID_DISK *pList);
int DRAVRaidDiskCount(const RAID_DISK *pList, int mask);
int DRAVRaidDiskListSearch(RAID_DISK *pList, const char *szDevice, RAID_DISK **ppFound);
int DRAVRaidListPush(RAID_LIST **ppList, RAID_INFO *pInfo);
void DRAVRaidListFree(RAID_LIST *pList);
int DRAVRaidListCount(const RAID_LIST *pList);
int DRAVRaidListSearch(RAID_LIST *pList, const RAID_SEARCH_FILTER *pFilter, RAID_INFO **ppFound);

/* Reading arrays. */
int DRAVRaidInfoGet(const char *szPath, RAID_INFO **ppInfo);
int DRAVRaidIoctlInfo(int fd, mdu_array_info_t *pArrayInfo);
int DRAVRaidIoctlSize(int fd, uint64_t *pSize);
int DRAVRaidIoctlStatus(int fd, int *pStatus);
int DRAVRaidRebuildStatusGet(int fd, RAID_SYNC_STATUS *pStatus);
int DRAVRaidRebuildProgressCalculate(const QLIBSZLIST *pPaths, uint64_t *pDone, uint64_t *pTotal);
int DRAVRaidDiskListGet(const char *szPath, RAID_DISK **ppList);
int DRAVRaidDiskCreate(const char *szDir, RAID_DISK **ppDisk);
int DRAVRaidDecideStatus(const mdu_array_info_t *pArrayInfo, const RAID_DISK *pDisks, int *pStatus);
int DRAVRaidParityDiskCount(int level, int raidDisks);
int DRAVRaidInfoEnum(RAID_LIST **ppList);
int DRAVRaidPathEnum(QLIBSZLIST **ppPaths);
int DRAVRaidIsDetected(const char *szPath);
int DRAVRaidCheckActive(const char *szPath);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_RAID_H */
