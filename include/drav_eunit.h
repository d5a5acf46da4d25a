/*
 * Expansion units: the port-multiplier chip hosts of the appliance kernel,
 * their handles with the operations of each chip family, the merging of chips
 * into units and the unit operations.
 */
#ifndef DRAV_EUNIT_H
#define DRAV_EUNIT_H

#include <stdint.h>

#include "qlibc.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

typedef struct _tag_EBOX_HANDLE_ EBOX_HANDLE;

/* The 30 operation slots of a handle, in this order; an empty slot is NULL.
 * Results 1/0: 1 done, 0 not done. */
typedef struct _tag_EBOX_SLOTS_ {
    unsigned (*RegEncode)(EBOX_HANDLE *pHandle, unsigned reg); /* 255: no such register */
    unsigned (*WritePreHook)(EBOX_HANDLE *pHandle, unsigned value);
    int (*ReadGPIO)(EBOX_HANDLE *pHandle, unsigned reg, unsigned *pValue);
    int (*WriteGPIO)(EBOX_HANDLE *pHandle, unsigned value);
    int (*IsPowerOn)(EBOX_HANDLE *pHandle, unsigned *pReg);   /* 1 on, 0 off, -1 */
    int (*WhichFanErr)(EBOX_HANDLE *pHandle, unsigned *pReg); /* mask of failed fans, -1 */
    int (*FanSpeedGet)(EBOX_HANDLE *pHandle);                 /* fan level 1, 4, 5 or 6 */
    const char *(*UniqueGet)(EBOX_HANDLE *pHandle);           /* full model name or "Unknown" */
    int (*PowerControl)(EBOX_HANDLE *pHandle, int on);
    int (*LedRaidReadyControl)(EBOX_HANDLE *pHandle, int mode);
    int (*LedDiskStatusControl)(EBOX_HANDLE *pHandle, int mode, unsigned index);
    int (*LedDiskStatusAllControl)(EBOX_HANDLE *pHandle, int mode);
    int (*FanControl)(EBOX_HANDLE *pHandle, int level);
    int (*VendorIdGet)(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
    int (*DeviceIdGet)(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
    int (*RedundantPowerStatGet)(EBOX_HANDLE *pHandle, int *pFlags); /* flags set, -1 */
    int (*DiskPathGet)(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
    int (*ErrorProcessGet)(EBOX_HANDLE *pHandle, int *pInError);
    int (*DeviceListGet)(EBOX_HANDLE *pHandle);
    int (*MaxDiskGet)(EBOX_HANDLE *pHandle);  /* -1 on error */
    int (*FanCountGet)(EBOX_HANDLE *pHandle); /* -1 on error */
    int (*Wait)(EBOX_HANDLE *pHandle);
    int (*Signal)(EBOX_HANDLE *pHandle);
    int (*PSUBuzzerMute)(EBOX_HANDLE *pHandle);
    int (*PowerBtnDisableSet)(EBOX_HANDLE *pHandle, int disable);
    int (*IsPowerBtnDisabled)(EBOX_HANDLE *pHandle);       /* 1, 0, -1 */
    int (*IsSupportPowerBtnDisable)(EBOX_HANDLE *pHandle); /* 1, 0, -1 */
    int (*SwitchModeGet)(EBOX_HANDLE *pHandle);            /* 0, 1, -1, -2 in error handling */
    int (*DeepSleepLedCtl)(EBOX_HANDLE *pHandle, int on);
    int (*LedDiskLight)(EBOX_HANDLE *pHandle, int on);
} EBOX_SLOTS;

/* The handle of one chip or of a whole unit (zeroed at allocation). A unit
 * handle's next is its first chip's handle; each chip's next is the unit's
 * following chip. */
struct _tag_EBOX_HANDLE_ {
    char gpioPath[4096]; /* host directory + "drav_pm_gpio" */
    char infoPath[4096]; /* host directory + "drav_pm_info" */
    int32_t host;        /* SCSI host number */
    int32_t Semid;       /* the host's semaphore set, -1 when it could not be had */
    EBOX_HANDLE *next;
    EBOX_SLOTS ops;
};

/* One chip host or, after merging, one expansion unit (zeroed at allocation). */
typedef struct _tag_EBOX_HOST_INFO_ {
    char vendorid[32];
    char deviceid[32];
    char dir[4096];     /* "/sys/class/scsi_host/host<N>/" */
    int32_t host;       /* SCSI host number N */
    int32_t seq;        /* 1-based sequence number of the unit; 0 when unknown */
    int32_t deepSleep;  /* 1 when the unit supports deep sleep */
    QLIBSZLIST *disks;  /* device paths of the disks, in port (and chip) order */
    EBOX_HANDLE handle; /* the chip's handle, or the unit handle */
    struct _tag_EBOX_HOST_INFO_ *next;
} EBOX_HOST_INFO;

/* Hosts, handles and GPIO access. */
int DRAVEBoxIsSupported(void);
int DRAVEBoxHostIsPortMultiplier(unsigned host);
int DRAVEBoxHandleGet(const char *szDir, EBOX_HANDLE *pHandle, int host);
void DRAVEBoxHandleFree(EBOX_HANDLE *pFirst);
void DRAVEBoxHostInfoFree(EBOX_HOST_INFO *pList);
int DRAVEBoxHostInfoDeviceEMIDGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int DRAVEBoxHostInfoDeviceUniqueGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int DRAVEBoxVendorIdGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int DRAVEBoxDeviceIdGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int DRAVEBoxDiskPathGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int DRAVEBoxDeviceListGet(EBOX_HANDLE *pHandle);
int DRAVEBoxHostInfoErrorProcessGet(EBOX_HANDLE *pHandle, int *pInError);
int DRAVEBox3xxxSemGet(EBOX_HANDLE *pHandle, int *pSemid);
int DRAVEBox3xxxWait(EBOX_HANDLE *pHandle);
int DRAVEBox3xxxSignal(EBOX_HANDLE *pHandle);
int DRAVEBoxGPIOInfoGet(int reg, EBOX_HANDLE *pHandle, unsigned *pValue, int lock);
int DRAVEBoxGPIOInfoSet(int reg, EBOX_HANDLE *pHandle, unsigned value, int lock);

/* Units: enumeration, merging, the unit of a disk. */
int DRAVEBoxHostInfoEnum(EBOX_HOST_INFO **ppList);
EBOX_HOST_INFO *DRAVEBoxHostInfoMerge(EBOX_HOST_INFO *pChips);
int DRAVEBoxUnitHandleGet(const char *szDir, EBOX_HANDLE *pHandle, int host);
int DRAVEBoxDiskUnitNameGet(const char *szDisk, char *szBuf, int cbBuf);
int DRAVEBoxHostInfoIsPowerOn(EBOX_HOST_INFO *pInfo);

/* Unit operations (the slots of a unit handle). */
unsigned DRAVEBoxUnitRegEncode(EBOX_HANDLE *pHandle, unsigned reg);
int DRAVEBoxUnitReadGPIO(EBOX_HANDLE *pHandle, unsigned reg, unsigned *pValue);
int DRAVEBoxUnitWriteGPIO(EBOX_HANDLE *pHandle, unsigned value);
int DRAVEBoxUnitIsPowerOn(EBOX_HANDLE *pHandle, unsigned *pReg);
int DRAVEBoxUnitWhichFanErr(EBOX_HANDLE *pHandle, unsigned *pReg);
int DRAVEBoxUnitFanSpeedGet(EBOX_HANDLE *pHandle);
const char *DRAVEBoxUnitUniqueGet(EBOX_HANDLE *pHandle);
int DRAVEBoxUnitPowerControl(EBOX_HANDLE *pHandle, int on);
int DRAVEBoxUnitLedRaidReadyControl(EBOX_HANDLE *pHandle, int mode);
int DRAVEBoxUnitLedDiskStatusControl(EBOX_HANDLE *pHandle, int mode, unsigned index);
int DRAVEBoxUnitLedDiskStatusAllControl(EBOX_HANDLE *pHandle, int mode);
int DRAVEBoxUnitFanControl(EBOX_HANDLE *pHandle, int level);
int DRAVEBoxUnitRedundantPowerStatGet(EBOX_HANDLE *pHandle, int *pFlags);
int DRAVEBoxUnitDiskPathGet(EBOX_HANDLE *pHandle, char *szBuf, int cbBuf);
int DRAVEBoxUnitErrorProcessGet(EBOX_HANDLE *pHandle, int *pInError);
int DRAVEBoxUnitDiskCountGet(EBOX_HANDLE *pHandle);
int DRAVEBoxUnitFanCountGet(EBOX_HANDLE *pHandle);
int DRAVEBoxUnitWait(EBOX_HANDLE *pHandle);
int DRAVEBoxUnitSignal(EBOX_HANDLE *pHandle);
int DRAVEBoxUnitPSUBuzzerMute(EBOX_HANDLE *pHandle);
int DRAVEBoxUnitPowerBtnDisableSet(EBOX_HANDLE *pHandle, int disable);
int DRAVEBoxUnitIsPowerBtnDisabled(EBOX_HANDLE *pHandle);
int DRAVEBoxUnitIsSupportPowerBtnDisable(EBOX_HANDLE *pHandle);
int DRAVEBoxUnitSwitchModeGet(EBOX_HANDLE *pHandle);
int DRAVEBoxUnitDeepSleepLedCtl(EBOX_HANDLE *pHandle, int on);
int DRAVEBoxUnitLedDiskLight(EBOX_HANDLE *pHandle, int on);

/* Chip family 3726/3826. */
unsigned DRAVEBox3xxxRegEncode(EBOX_HANDLE *pHandle, unsigned reg);
int DRAVEBox3xxxReadGPIO(EBOX_HANDLE *pHandle, unsigned reg, unsigned *pValue);
int DRAVEBox3xxxWriteGPIO(EBOX_HANDLE *pHandle, unsigned value);
int DRAVEBox3xxxAllInputInfoGet(EBOX_HANDLE *pHandle, unsigned *pWord);
int DRAVEBox3xxxIsPowerOn(EBOX_HANDLE *pHandle, unsigned *pReg);
int DRAVEBox3xxxWhichFanErr(EBOX_HANDLE *pHandle, unsigned *pReg);
int DRAVEBox3xxxFanSpeedGet(EBOX_HANDLE *pHandle);
const char *DRAVEBox3xxxUniqueGet(EBOX_HANDLE *pHandle);
int DRAVEBox3xxxPowerControl(EBOX_HANDLE *pHandle, int on);
int DRAVEBox3xxxLedRaidReadyControl(EBOX_HANDLE *pHandle, int mode);
int DRAVEBox3xxxLedDiskStatusControl(EBOX_HANDLE *pHandle, int mode, unsigned index);
int DRAVEBox3xxxLedDiskStatusAllControl(EBOX_HANDLE *pHandle, int mode);
int DRAVEBox3xxxFanControl(EBOX_HANDLE *pHandle, int level);
int DRAVEBox3xxxRedundantPowerStatGet(EBOX_HANDLE *pHandle, int *pFlags);
int DRAVEBox3xxxPSUBuzzerMute(EBOX_HANDLE *pHandle);
int DRAVEBox3826PowerBtnDisableSet(EBOX_HANDLE *pHandle, int disable);
int DRAVEBox3826IsPowerBtnDisabled(EBOX_HANDLE *pHandle);
int DRAVEBox3826SwitchModeGet(EBOX_HANDLE *pHandle);

/* Chip family 9705. */
unsigned DRAVEBox9705RegEncode(EBOX_HANDLE *pHandle, unsigned reg);
int DRAVEBox9705ReadGPIO(EBOX_HANDLE *pHandle, unsigned reg, unsigned *pValue);
int DRAVEBox9705WriteGPIO(EBOX_HANDLE *pHandle, unsigned value);
int DRAVEBox9705IsPowerOn(EBOX_HANDLE *pHandle, unsigned *pReg);
int DRAVEBox9705WhichFanErr(EBOX_HANDLE *pHandle, unsigned *pReg);
int DRAVEBox9705FanSpeedGet(EBOX_HANDLE *pHandle);
const char *DRAVEBox9705UniqueGet(EBOX_HANDLE *pHandle);
int DRAVEBox9705PowerControl(EBOX_HANDLE *pHandle, int on);
int DRAVEBox9705LedRaidReadyControl(EBOX_HANDLE *pHandle, int mode);
int DRAVEBox9705LedDiskStatusControl(EBOX_HANDLE *pHandle, int mode, unsigned index);
int DRAVEBox9705LedDiskStatusAllControl(EBOX_HANDLE *pHandle, int mode);
int DRAVEBox9705FanControl(EBOX_HANDLE *pHandle, int level);
int DRAVEBox9705RedundantPowerStatGet(EBOX_HANDLE *pHandle, int *pFlags);
int DRAVEBox9705PSUBuzzerMute(EBOX_HANDLE *pHandle);
int DRAVEBox9705PowerBtnDisableSet(EBOX_HANDLE *pHandle, int disable);
int DRAVEBox9705IsPowerBtnDisabled(EBOX_HANDLE *pHandle);
int DRAVEBox9705SwitchModeGet(EBOX_HANDLE *pHandle);
int DRAVEBox9705DeepSleepLedCtl(EBOX_HANDLE *pHandle, int on);
int DRAVEBox9705LedDiskLight(EBOX_HANDLE *pHandle, int on);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* DRAV_EUNIT_H */
