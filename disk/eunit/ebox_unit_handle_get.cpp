/*
 * Prepares the head handle of a unit. Its slots have the same form as a chip's, so callers can use
 * both alike, while unit functions such as DRAVEBoxUnitDiskCountGet walk the chips behind next.
 * The directory must name a known chip family, but the family does not change the slots.
 */
#include <cstdlib>
#include <cstring>

#include "disk/eunit/eunit_internal.h"

int DRAVEBoxUnitHandleGet(const char *szDir, EBOX_HANDLE *pHandle, int host) {
    using namespace drav::eunit;
    if (pHandle == nullptr || szDir == nullptr) return 0;
    // Cleared before the first check that can fail on the directory, so that next is null and not
    // garbage if the call ends early.
    memset(pHandle, 0, sizeof(*pHandle));
    char deviceId[32];
    if (!DirInfoKeyGet(szDir, "deviceid", deviceId, sizeof(deviceId)) || !ChipFamilyOf(deviceId))
        return 0;
    EBOX_SLOTS &o = pHandle->ops;
    o.RegEncode = DRAVEBoxUnitRegEncode;
    o.ReadGPIO = DRAVEBoxUnitReadGPIO;
    o.WriteGPIO = DRAVEBoxUnitWriteGPIO;
    o.IsPowerOn = DRAVEBoxUnitIsPowerOn;
    o.WhichFanErr = DRAVEBoxUnitWhichFanErr;
    o.FanSpeedGet = DRAVEBoxUnitFanSpeedGet;
    o.UniqueGet = DRAVEBoxUnitUniqueGet;
    o.PowerControl = DRAVEBoxUnitPowerControl;
    o.LedRaidReadyControl = DRAVEBoxUnitLedRaidReadyControl;
    o.LedDiskStatusControl = DRAVEBoxUnitLedDiskStatusControl;
    o.LedDiskStatusAllControl = DRAVEBoxUnitLedDiskStatusAllControl;
    o.FanControl = DRAVEBoxUnitFanControl;
    o.VendorIdGet = DRAVEBoxVendorIdGet;
    // The device id and the device list use the single-chip functions, which read the info file of
    // the head itself.
    o.DeviceIdGet = DRAVEBoxDeviceIdGet;
    o.RedundantPowerStatGet = DRAVEBoxUnitRedundantPowerStatGet;
    o.DiskPathGet = DRAVEBoxUnitDiskPathGet;
    o.ErrorProcessGet = DRAVEBoxUnitErrorProcessGet;
    o.DeviceListGet = DRAVEBoxDeviceListGet;
    o.MaxDiskGet = DRAVEBoxUnitDiskCountGet;
    o.FanCountGet = DRAVEBoxUnitFanCountGet;
    o.Wait = DRAVEBoxUnitWait;
    o.Signal = DRAVEBoxUnitSignal;
    o.PSUBuzzerMute = DRAVEBoxUnitPSUBuzzerMute;
    o.PowerBtnDisableSet = DRAVEBoxUnitPowerBtnDisableSet;
    o.IsPowerBtnDisabled = DRAVEBoxUnitIsPowerBtnDisabled;
    o.IsSupportPowerBtnDisable = DRAVEBoxUnitIsSupportPowerBtnDisable;
    o.SwitchModeGet = DRAVEBoxUnitSwitchModeGet;
    o.DeepSleepLedCtl = DRAVEBoxUnitDeepSleepLedCtl;
    o.LedDiskLight = DRAVEBoxUnitLedDiskLight;
    if (!HandleCommonSet(pHandle, szDir, host)) return 0;
    // The first chip's handle is only allocated here: its slots are null until it is filled in. It
    // belongs to the unit, and DRAVEBoxHostInfoFree releases it along the next chain.
    pHandle->next = static_cast<EBOX_HANDLE *>(calloc(1, sizeof(EBOX_HANDLE)));
    if (pHandle->next == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, 0);
    return 1;
}
