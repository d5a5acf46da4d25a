/*
 * Storage spaces and volumes: mounted file systems and their kinds, volume
 * paths and the records of mounted volumes.
 */
#ifndef DRAV_STORAGE_H
#define DRAV_STORAGE_H

#include <stdint.h>

#include "qlibc.h"
#include "drav_raid.h"
#include "drav_lvm.h"
#include "drav_disk_usb.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* File-system ids; bit masks use 1 shifted left by the id. */
#define DRAV_FS_REISERFS 0
#define DRAV_FS_VFAT 1
#define DRAV_FS_EXT3 2
#define DRAV_FS_EXT4 3
#define DRAV_FS_NTFS 4
#define DRAV_FS_CIFS 5
#define DRAV_FS_HFSPLUS 6
#define DRAV_FS_ISO9660 7
#define DRAV_FS_UDF 8

/* Mount modes of FS_INFO.mode and of the path filter. */
#define DRAV_FS_MODE_RW 1
#define DRAV_FS_MODE_RO 2

/* One mounted file system (allocated by FSInfoGetAll, freed with FSInfoFree). */
typedef struct _tag_FS_INFO_ {
    char szMountPath[256];
    char szDevice[256];
    uint64_t ullAvail; /* bytes available to users */
    uint64_t ullTotal; /* bytes in all */
    int32_t mode;      /* DRAV_FS_MODE_RW or DRAV_FS_MODE_RO */
    int32_t fsId;      /* DRAV_FS_* */
} FS_INFO;

/* Which mount points DRAVFSPathEnum lists: those that begin with szPrefix (all
 * when NULL) and are mounted as mode says (0 all, or DRAV_FS_MODE_* bits). */
typedef struct _tag_FS_PATH_FILTER_ {
    const char *szPrefix;
    int mode;
} FS_PATH_FILTER;

int FSInfoGetAll(const QLIBSZLIST *pList, FS_INFO ***pppInfo);
int FSInfoGet(const char *szMountPath, FS_INFO **ppInfo);
void FSInfoFree(FS_INFO *pInfo);
uint64_t DRAVFSGetFSAvailSize(const char *szPath);
int DRAVFSPathEnum(const FS_PATH_FILTER *pFilter, QLIBSZLIST **ppList);
int DRAVGetFSType(const char *szPath, int fUseWorkDir);
int DRAVFSTypeBitGet(const char *szFSName);
int DRAVFSGetFSIdByName(const char *szFSName);
int DRAVFSHasMountPoint(const char *szPath);
int DRAVFSVolPathToDevPath(const char *szVolPath, char *szDevPath, int cbDevPath);
/* The kind from the device's superblock: DRAV_FS_EXT3 (ext2 or ext3),
 * DRAV_FS_EXT4 or DRAV_FS_HFSPLUS, or -1; the version: only the two ext kinds. */
int DRAVFSGetExtType(const char *szDevPath);
int DRAVFSGetExtVersion(const char *szDevPath);
int DRAVFSGetExtTypeByPath(const char *szFSPath);
int DRAVFSIsDravRs2Fs(const char *szDevPath);
int DRAVFSMkfsStatusGet(const char *szDevPath, uint64_t *pDone, uint64_t *pTotal);
int DRAVFSExpandProgress(const char *szDevPath, float *pPercent);
int DRAVFSProgressDevNameGet(const char *szDevPath, char *szName, int cbName);
uint64_t DRAVFSGetFullDirSize(const char *szDirPath);
int CheckTargetFolderSize(const char *szFolder, const char *szSubFolder, const char *szBasePath,
                          const char *szTargetVolume);
int DRAVFSMkdirP(const char *szPath, const char **pszEnd, int fRemoveNonDir, int uid, int gid,
                 int mode);
/* A directory cannot be made: what DRAVFSMkdirP and the share operations record. */
#define DRAV_E_MKDIR 0x3C00
int DRAVFSISORemoteUnmount(const char *szPath, int fsMask, int fBelow);
int DRAVFSExtDevGUIDPartNumGet(const char *szPath, char *szGUID, int cbGUID, int *pPartNum);

/* Volume kinds (bits). */
#define DRAV_VOLUME_INTERNAL 1   /* "/volume" and a number, snapshots included */
#define DRAV_VOLUME_INTERNAL_X 2 /* "/volumeX" and a number */
#define DRAV_VOLUME_USB 4        /* "/volumeUSB" */
#define DRAV_VOLUME_ESATA 8      /* "/volumeSATA" */

/* The volume root of a path and its kind (caller's record). */
typedef struct _tag_DRAV_VOLUME_PATH_ {
    char szVolPath[128];
    int kind;
} DRAV_VOLUME_PATH;

/* The number and kind of a volume root (caller's record). */
typedef struct _tag_DRAV_VOLUME_ID_ {
    int number;
    int kind;
} DRAV_VOLUME_ID;

/* One mounted volume: a node of a singly linked list allocated zeroed. */
typedef struct _tag_DRAVVOLINFOLIST_ {
    int number;
    int kind;
    int container;
    int fsId;
    char device[32];
    int mounted;
    char path[32];
    uint64_t freeBytes;
    uint64_t totalBytes;
    int writable;
    struct _tag_DRAVVOLINFOLIST_ *next;
} DRAVVOLINFOLIST;

int DRAVVolumePathParse(const char *szPath, DRAV_VOLUME_PATH *pOut);
int DRAVVolumeTypeGet(const char *szPath, DRAV_VOLUME_ID *pOut);
DRAVVOLINFOLIST *DRAVVolInfoListSort(DRAVVOLINFOLIST *pList);
void DRAVVolInfoListFree(DRAVVOLINFOLIST *pList);
int DRAVMountVolInfoGet(const char *szPath, DRAVVOLINFOLIST *pOut);
DRAVVOLINFOLIST *DRAVMountVolInfoEnum(int fFirstOnly);
int DRAVVolumeIsWritable(const char *szPath);

/* The mounted partitions of one external disk (caller's record, zeroed by
 * DRAVVolPartsInfoGetByDev). */
#define DRAV_VOLPARTS_MAX 512
typedef struct _tag_DRAVVOLPARTENTRY_ {
    int partNum; /* -1 for the whole disk */
    /* From sizeMiB to mountPoint the members of a DISK_VOL_INFO, one after another. */
    uint64_t sizeMiB;
    uint64_t usedMiB;
    int32_t status; /* DISK_VOL_STATUS_* */
    char share[128];
    char sharePath[128];
    char fsType[64];
    char displayName[64];
    char mountPoint[128];
    int mounted;
} DRAVVOLPARTENTRY;
typedef struct _tag_DRAVVOLPARTSINFO_ {
    uint64_t sizeMiB; /* of the disk */
    uint64_t usedMiB; /* 0 */
    int status;       /* 0 normal, 2 size, first sector or number unreadable */
    int backup;       /* the disk carries the backup share or is a backup disk */
    int nPart;
    int number; /* among the external disks of its kind, -1 when unknown */
    char displayName[64];
    char fsType[64]; /* a backup disk without mounted partitions: its kind's name */
    char *shareName[DRAV_VOLPARTS_MAX]; /* each entry's share */
    DRAVVOLPARTENTRY entry[DRAV_VOLPARTS_MAX];
} DRAVVOLPARTSINFO;

/* fUSB 1 for a USB disk, 0 for an eSATA disk; 0 / -1. */
int DRAVVolPartsInfoGetByDev(const char *szDisk, DRAVVOLPARTSINFO *pInfo, int fUSB);
/* The mounted volumes of the kinds (DRAV_VOLUME_* bits, 0 for internal ones):
 * eSATA, then USB, then internal; NULL when there is none. */
DRAVVOLINFOLIST *DRAVMountVolAllEnum(int fFirstOnly, unsigned kindMask);

/* 0 and the file-system kind when the disk is a USB backup disk (pBuf, 512
 * bytes at least, then holds its marker sector); -1 otherwise. */
int DRAVUSBBkpIsDevBkpDisk(const char *szDevPath, unsigned char *pBuf, int *pFsKind);
int DRAVUSBBkpMarkCheck(const char *szDevPath, unsigned char *pBuf);
/* The volume view of a USB disk, its share named (the eSATA one is the disk's:
 * DRAVSATAGetVolInfo). */
int DRAVDiskUSBDevGetVolInfo(const char *szDev, DISK_VOL_INFO *pInfo);

/* The model's partition layouts laid out on a disk, over the partition calls of
 * drav_disk.h. */
#define PARTITION_CREATE_SYSTEM 1 /* DRAVPartitionCreate: partitions 1 and 2 */
#define PARTITION_CREATE_DATA 2   /* partition 3 */
int DRAVPartitionLayoutVersionGet(int *pVersion);
int DRAVPartitionCreate(const char *szDisk, int flags, int *pVersion);
int DRAVPartitionLogicalCreate(const char *szDisk, int *pVersion, int partNum, uint64_t size,
                               int type);

#include "drav_space.h"
#include "drav_vspace.h"
#include "drav_ha.h"

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_STORAGE_H */
