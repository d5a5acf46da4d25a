#include <cstring>

#include "disk/eunit/eunit_internal.h"

namespace drav::eunit {

namespace {

bool IsOneOf(const char *sz, std::initializer_list<const char *> names) {
    for (const char *n : names)
        if (strcmp(sz, n) == 0) return true;
    return false;
}

// The slots both families fill with the same implementations.
void CommonSlotsFill(EBOX_SLOTS *pOps) {
    pOps->VendorIdGet = DRAVEBoxVendorIdGet;
    pOps->DeviceIdGet = DRAVEBoxDeviceIdGet;
    pOps->DiskPathGet = DRAVEBoxDiskPathGet;
    pOps->ErrorProcessGet = DRAVEBoxHostInfoErrorProcessGet;
    pOps->DeviceListGet = DRAVEBoxDeviceListGet;
    pOps->MaxDiskGet = EBoxModelDiskCountGet;
    pOps->Wait = DRAVEBox3xxxWait;
    pOps->Signal = DRAVEBox3xxxSignal;
}

}  // namespace

void EBox3xxxSlotsFill(EBOX_SLOTS *pOps, const char *szUnique, bool primary) {
    bool multiChip = IsOneOf(szUnique, {"EV9544", "EV9544rp", "EQ9544"});
    // A further chip of a single-chip model is no chip the library drives.
    if (!primary && !multiChip) return;
    pOps->RegEncode = DRAVEBox3xxxRegEncode;
    pOps->ReadGPIO = DRAVEBox3xxxReadGPIO;
    pOps->WriteGPIO = DRAVEBox3xxxWriteGPIO;
    pOps->IsPowerOn = DRAVEBox3xxxIsPowerOn;
    pOps->UniqueGet = DRAVEBox3xxxUniqueGet;
    pOps->LedDiskStatusControl = DRAVEBox3xxxLedDiskStatusControl;
    pOps->LedDiskStatusAllControl = DRAVEBox3xxxLedDiskStatusAllControl;
    CommonSlotsFill(pOps);
    if (!primary) return;
    pOps->WhichFanErr =
        multiChip || strcmp(szUnique, "EQ743") == 0 ? DRAVEBox3xxxWhichFanErr : EBoxFanErrSimple;
    pOps->FanSpeedGet = DRAVEBox3xxxFanSpeedGet;
    pOps->PowerControl = DRAVEBox3xxxPowerControl;
    pOps->LedRaidReadyControl = DRAVEBox3xxxLedRaidReadyControl;
    pOps->FanControl = DRAVEBox3xxxFanControl;
    pOps->FanCountGet = EBoxModelFanCountGet;
    if (multiChip) {
        pOps->RedundantPowerStatGet = DRAVEBox3xxxRedundantPowerStatGet;
        pOps->PSUBuzzerMute = DRAVEBox3xxxPSUBuzzerMute;
    }
    if (IsOneOf(szUnique, {"EQ743", "EQ343"})) {
        pOps->PowerBtnDisableSet = DRAVEBox3826PowerBtnDisableSet;
        pOps->IsPowerBtnDisabled = DRAVEBox3826IsPowerBtnDisabled;
        pOps->SwitchModeGet = DRAVEBox3826SwitchModeGet;
    }
}

void EBox9705SlotsFill(EBOX_SLOTS *pOps, const char *szUnique, bool primary) {
    bool multiChip = IsOneOf(szUnique, {"EV9547", "EV9547rp"});
    if (!primary && !multiChip) return;
    pOps->RegEncode = DRAVEBox9705RegEncode;
    pOps->ReadGPIO = DRAVEBox9705ReadGPIO;
    pOps->WriteGPIO = DRAVEBox9705WriteGPIO;
    pOps->IsPowerOn = DRAVEBox9705IsPowerOn;
    pOps->UniqueGet = DRAVEBox9705UniqueGet;
    pOps->LedDiskStatusControl = DRAVEBox9705LedDiskStatusControl;
    pOps->LedDiskStatusAllControl = DRAVEBox9705LedDiskStatusAllControl;
    CommonSlotsFill(pOps);
    pOps->LedDiskLight = DRAVEBox9705LedDiskLight;
    if (!primary) return;
    pOps->WhichFanErr = DRAVEBox9705WhichFanErr;
    pOps->FanSpeedGet = DRAVEBox9705FanSpeedGet;
    pOps->PowerControl = DRAVEBox9705PowerControl;
    pOps->LedRaidReadyControl = DRAVEBox9705LedRaidReadyControl;
    pOps->FanControl = DRAVEBox9705FanControl;
    pOps->FanCountGet = EBoxModelFanCountGet;
    if (multiChip) {
        pOps->RedundantPowerStatGet = DRAVEBox9705RedundantPowerStatGet;
        pOps->PSUBuzzerMute = DRAVEBox9705PSUBuzzerMute;
    }
    pOps->PowerBtnDisableSet = DRAVEBox9705PowerBtnDisableSet;
    pOps->IsPowerBtnDisabled = DRAVEBox9705IsPowerBtnDisabled;
    pOps->SwitchModeGet = DRAVEBox9705SwitchModeGet;
    pOps->DeepSleepLedCtl = DRAVEBox9705DeepSleepLedCtl;
}

int EBoxFanErrSimple(EBOX_HANDLE *pHandle, unsigned *pReg) {
    if (pHandle == nullptr) return -1;
    int state = ChipErrorState(pHandle);
    if (state < 0) return -1;
    if (state > 0) return 0;
    // A failing fan shows in one of a few samples; a read that fails after
    // the first sample keeps the answer "no failure seen".
    for (int sample = 0; sample < 3; ++sample) {
        if (sample > 0) SleepMs(100);
        unsigned value = 0;
        if (pReg != nullptr) {
            value = *pReg;
        } else if (!RegReadLocked(pHandle, 4, &value)) {
            return sample == 0 ? -1 : 0;
        }
        if ((value & 0x2) == 0 && (value & 0x1) != 0) return 1;
    }
    return 0;
}

bool Rebuild3xxxAndWrite(EBOX_HANDLE *pHandle, unsigned clear, unsigned set) {
    unsigned word = 0;
    if (!DRAVEBox3xxxAllInputInfoGet(pHandle, &word)) return false;
    return WordWrite(pHandle, (word & ~clear) | set);
}

}  // namespace drav::eunit
