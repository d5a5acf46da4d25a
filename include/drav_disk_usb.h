/*
 * Disks and devices: what is attached to the USB and eSATA ports (the device
 * tables "/tmp/usbtab" and "/tmp/satatab"), a USB device's descriptor data
 * and vendor names, card readers, and the volume view of an external disk.
 */
#ifndef DRAV_DISK_USB_H
#define DRAV_DISK_USB_H

#include <stdint.h>

#include "qlibc.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Device kinds: bits of the kind mask of DRAVUSBDevEnum, and USB_DEV_INFO.kind. */
#define DRAV_USB_KIND_OTHER 1
#define DRAV_USB_KIND_DISK 2    /* "sd" or "usb" names */
#define DRAV_USB_KIND_PRINTER 4 /* "lp" names */
#define DRAV_USB_KIND_IP 8      /* "ip" names */
#define DRAV_USB_KIND_ESATA 16  /* "sd" names of "/tmp/satatab" */

/* One USB device (caller's record). */
typedef struct _tag_USB_DEV_INFO_ {
    int32_t kind; /* DRAV_USB_KIND_* of its name */
    int32_t bus;
    int32_t level;
    int32_t devNum;
    int32_t speed;      /* Mbit/s, the integer part */
    int32_t classId;    /* of the first interface */
    int32_t subClassId; /* of the first interface */
    int32_t port;
    int32_t vendorId;
    int32_t productId;
    int32_t nInterfaces;
    char driver[128]; /* of the first interface */
    char manufacturer[128];
    char product[128];
    char serial[128];
    char id[128]; /* "vendor:product:serial", only when all three are known */
} USB_DEV_INFO;

/* Status of a DISK_VOL_INFO. */
#define DISK_VOL_STATUS_NORMAL 0
#define DISK_VOL_STATUS_CORRUPT 1 /* mounted with the option "corrupt" */
#define DISK_VOL_STATUS_ERROR 2

/* The volume view of one external disk (caller's record, cleared by the fill). */
typedef struct _tag_DISK_VOL_INFO_ {
    uint64_t sizeMiB;
    uint64_t usedMiB;
    int32_t status; /* DISK_VOL_STATUS_* */
    char share[128];
    char sharePath[128];
    char fsType[64];
    char displayName[64];
    char mountPoint[128];
} DISK_VOL_INFO;

/* The names of the attached devices of the asked kinds: pointers from the
 * buffer's start, the strings packed down from its end; a NULL buffer of size 0
 * only counts. The number of names, -1 (0x0D00, 0x0100 short buffer, 0x0A00). */
int DRAVUSBDevEnum(int kindMask, char *pBuf, int cbBuf, int *pcbNeeded);
/* 1 when "/tmp/satatab" names a device, else 0. */
int DRAVSATADevIsExist(void);
int DRAVUSBDevGetInfo(const char *szDev, USB_DEV_INFO *pInfo);
int USBDevInfoRead(const char *szDev, USB_DEV_INFO *pInfo, int bus, int devNum);
int DRAVUSBIGetNumByName(const char *szDev, int *pBus, int *pDevNum);
/* The vendor's and product's names of the USB id map into the buffers. */
int DRAVUSBDevLookup(long vendorId, char *szManufacturer, int cbManufacturer, long productId,
                     char *szProduct, int cbProduct);
/* The item behind the first item equal to the key, or NULL. */
const char *DRAVUSBListValueAfterKey(const QLIBSZLIST *pList, const char *szKey);
/* 1 when the block device is a card reader, else 0. */
int DRAVUSBIsCardReader(const char *szDev);
int DRAVSATAGetVolInfo(const char *szDev, DISK_VOL_INFO *pInfo);
/* The USB disk's fill, which names its share, is storage's: drav_storage.h. */

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_DISK_USB_H */
