/*
 * Disks and devices: disk names and their places in the appliance, partition
 * names, the system and first data devices, one partition of a disk and one
 * raw sector of a device.
 */
#ifndef DRAV_DISK_H
#define DRAV_DISK_H

#include <stdint.h>

#include "qlibc.h"
#include "drav_enclosure.h"
#include "drav_eunit.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* The port kind of a disk; 0 is also the failure result of the port check. */
typedef int DISK_PORT_TYPE;
#define DISK_PORT_NONE 0     /* not a known disk name, or the check failed */
#define DISK_PORT_INTERNAL 1 /* internal bay */
#define DISK_PORT_ESATA 2    /* disk on an eSATA port */
#define DISK_PORT_EUNIT 3    /* disk in an expansion unit */
#define DISK_PORT_USB 4      /* USB disk */
#define DISK_PORT_BOOT 5     /* the boot device ("dravboot") */
#define DISK_PORT_ISCSI 6    /* iSCSI disk */
#define DISK_PORT_CACHE 7    /* cache (SSD) slot */
#define DISK_PORT_OTHER 8    /* in no port mask, or a USB disk beyond the USB port count */

/* Container bits of DISK_ID.cnr. */
#define DISK_CNR_INTERNAL 1
#define DISK_CNR_EUNIT 2
#define DISK_CNR_USB 4
#define DISK_CNR_ESATA 8
#define DISK_CNR_CACHE 32

/* A disk's place parsed from its device name (caller's record). */
typedef struct _tag_DISK_ID_ {
    int32_t slot;        /* 1-based place in its container; 0 when it cannot be placed */
    int32_t cnr;         /* container bit: DISK_CNR_*; 1 for kinds without a bit */
    int32_t port;        /* SATA models, expansion-unit disk: its eSATA port letter ('a' is 1) */
    int32_t partNum;     /* partition number, 0 for a whole disk */
    int32_t enclosureId; /* SAS models: id of the enclosure that holds the disk */
} DISK_ID;

int DRAVDiskPathParse(const char *szDiskPath, DISK_ID *pDiskId);
DISK_PORT_TYPE DRAVExternalDiskPortCheck(const char *szDiskPath);
int DRAVExternalDiskPortEnumEunit(int fCheckOpen, char *szBuf, int cbBuf);
int DRAVDiskSASPathParse(const char *szDiskPath, int *pSlot, int *pEnclosureId, int *pPartNum,
                         int *pPortType);
int DRAVDiskPartitionNumGet(const char *szPath, char *szDiskPath, int cbDiskPath);
int DRAVDiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath);
int DRAVDiskDevicePartitionNameGet(const char *szDiskPath, int partNum, char *szPartitionPath,
                                   int cbPartitionPath);
int DRAVDiskDevicePartitionPathGet(const char *szDiskPath, int partNum, char *szPartitionPath,
                                   int cbPartitionPath);
int DRAVDiskSysDevicePathGet(char *szDevPath, int cbDevPath);
int DRAVDiskFirstDataDevicePathGet(char *szDevPath, int cbDevPath);

/* Partition partNum of a disk as the partitioning tool lists it: its size in
 * sectors, its start and type; -1 when it cannot be read. */
long long RCPartitionConfigs(int partNum, const char *szDiskPath, unsigned long long *pStart,
                             int *pType);

/* One partition of a system layout, in 512-byte sectors. */
typedef struct _tag_PARTITION_ENTRY_ {
    uint64_t start; /* (uint64_t)-1 for the rest of the disk */
    uint64_t size;  /* (uint64_t)-1 for the rest of the disk */
    int32_t type;   /* MBR partition type */
} PARTITION_ENTRY;

/* One row of the table of system layouts. */
typedef struct _tag_PARTITION_LAYOUT_ {
    int32_t version; /* 1, 2, 3, 5, 6 or 7 */
    int32_t raid;    /* 1 for models with RAID support */
    uint64_t size1;  /* sizes of partitions 1 and 2 when created */
    uint64_t size2;
    uint64_t gap3; /* gap before the data partition 3 */
    PARTITION_ENTRY part[3];
    int32_t buildin; /* 1 for models with built-in storage */
} PARTITION_LAYOUT;

/* A caller's partition for DRAVPartitionExec. */
typedef struct _tag_PARTITION_SPEC_ {
    int32_t partNum;
    int32_t type;
    uint64_t gap;  /* sectors before the partition */
    uint64_t size; /* sectors; 0 the rest of the disk */
} PARTITION_SPEC;

#define PARTITION_CLEAN_SYSTEM 1 /* DRAVPartitionClean: 1 and 2 */
#define PARTITION_CLEAN_DATA 2   /* 3 to 128 */
#define PARTITION_CLEAN_ALL 3
#define PARTITION_EXEC_CREATE 1
#define PARTITION_EXEC_DELETE 2
#define PARTITION_TABLE_NONE 1 /* DRAVPartitionTableTypeGet */
#define PARTITION_TABLE_MBR 2
#define PARTITION_TABLE_GPT 3

/* Laying the model's partitions out (DRAVPartitionCreate and its kin) belongs
 * to storage: drav_storage.h. */
/* The row of a layout version (0 means 7) for the raid flag and the model's
 * built-in storage, or -1. */
int PartitionLayoutIndexGet(int version, int raid);
/* 1 when partitions 1 and 2 of the disk are those of a layout row (its version
 * in *pVersion when given), else 0. */
int DRAVPartitionCheckLayout(const char *szDisk, int raid, int *pVersion);
int DRAVPartitionLayoutGetByDisk(const QLIBSZLIST *pDisks, int *pVersion);
int DRAVPartitionClean(const char *szDisk, int kind);
int DRAVPartitionExec(int op, const char *szDisk, const PARTITION_SPEC *pSpec);
int DRAVPartitionTableAdd(const char *szDisk);
int DRAVPartitionSuperblockClean(const char *szDisk, int partNum);
int DRAVPartitionTableTypeGet(const char *szDisk, int *pKind);

/* The 512 bytes of sector index of a device ("/dev/" put before a bare name). */
int DRAVReadOneSectorFromDev(const char *szDevPath, uint32_t index, unsigned char *pBuf);

/* One disk described (allocated zeroed by DRAVDiskInfoGet, freed with
 * DRAVDiskInfoFree). */
typedef struct _tag_DISK_INFO_ {
    DISK_ID id;
    char path[128];      /* "/dev/" and the whole disk's name */
    char model[128];     /* sysfs model, without its line end */
    uint64_t size;       /* bytes, a whole number of 512-byte sectors */
    int32_t temperature; /* degrees Celsius, -1 when it cannot be read */
    int32_t enclosureId; /* SAS models only, else 0 */
    int32_t slot;        /* SAS models only, else 0 */
} DISK_INFO;

/* 1 filled, 0 the device is absent (nothing handed out), -1. */
int DRAVDiskInfoGet(const char *szDisk, DISK_INFO **ppInfo);
void DRAVDiskInfoFree(DISK_INFO *pInfo);
/* 1 exists, 0 absent or unreadable, -1 for a NULL path. */
int DRAVDiskIsExist(const char *szPath);
/* 1 with the size in sectors, 0 the device is absent, -1. */
int DRAVDiskSizeGet(const char *szPath, uint64_t *pSectors);
/* The size of "/dev/<name>" in whole MiB. */
int DRAVDiskUSBGetInfo(const char *szDev, uint64_t *pSizeMiB);
int DRAVDiskLnxDiskGetModel(const char *szPath, char *szBuf, int cbBuf);
/* Degrees Celsius, 0 for a reading above 200, -1 when it cannot be read. */
int DRAVDiskTemperatureGet(const char *szPath);
/* 1 when "/sys/block/<name>/device/state" begins "running"; 0 otherwise and
 * for a path that is not "/dev/<name>". */
int DRAVDiskIsDeviceRunning(const char *szPath);
/* 1 on the Marvell SoC SATA driver, 0 not (and on SAS models), -1. */
int DRAVDiskIsMvSocDriver(const char *szDev);
/* 1 SATA behind a SAS controller, 2 SSP (a SAS disk), 0 otherwise. */
int DRAVDiskSCSIProtocolGet(const char *szDev);
/* The internal disks whose swap is in use ("swap_disks"): operation 0 adds
 * the disk, 1 removes it; 0 / -1. */
#define DISK_SWAP_ADD 0
#define DISK_SWAP_REMOVE 1
int DRAVDiskAssignToSwap(const char *szDisk, int op);
/* 1 listed, 0 not listed or not internal, 2 the key is empty or missing, -1. */
int DRAVDiskIsAssignedToSwap(const char *szDisk);

/* External ports and numbering: the disks of one port type (the list sorted
 * in byte order; the text as "name " each), the user-visible numbers of USB
 * and eSATA disks from their GUIDs, a disk's container index and shift. */
int DRAVExternalDiskPortEnum(DISK_PORT_TYPE type, QLIBSZLIST **ppList);
int DRAVExternalDiskPortEnumSimple(DISK_PORT_TYPE type, char *szBuf, int cbBuf);
int DRAVDiskDevGetPostfixNumber(const char *szDev, int *pNumber, DISK_PORT_TYPE type);
int DRAVDiskGUIDGetPostfixNumber(const char *szGuid, int *pNumber, DISK_PORT_TYPE type);
int DRAVDiskGetCnrIdxShift(const DISK_ID *pDiskId, const char *szDev, int *pCnrIdx, int *pShift);
/* The hardware-control device "/dev/dravbios" opened read-write, or -1; the
 * caller closes it. */
int DRAVBiosOpen(void);

#include "drav_disk_dd.h"
#include "drav_disk_usb.h"

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_DISK_H */
