/*
 * Decides which operations a chip offers by filling its table of function pointers; a null slot
 * means the chip lacks that operation. ChipSlotsFill starts from the full set of the chip's
 * family, adds the shared slots and then takes away what the model or the chip's place in the unit
 * rules out. EBoxFanErrSimple is the fan check put in for models with a single fan error flag.
 * Rebuild3xxxAndWrite separately changes chosen bits of a 3xxx chip's word.
 */
#include "disk/eunit/eunit_internal.h"

namespace drav::eunit {

namespace {

// Every operation of a family; ChipSlotsFill keeps those that the chip's model
// and place in its unit have. The slots both families share are filled by
// CommonSlotsFill.
EBOX_SLOTS Ops3xxx() {
    // The braces null every slot, so an operation not assigned below, such as DeepSleepLedCtl or
    // LedDiskLight, reads as absent.
    EBOX_SLOTS o{};
    o.RegEncode = DRAVEBox3xxxRegEncode;
    o.ReadGPIO = DRAVEBox3xxxReadGPIO;
    o.WriteGPIO = DRAVEBox3xxxWriteGPIO;
    o.IsPowerOn = DRAVEBox3xxxIsPowerOn;
    o.WhichFanErr = DRAVEBox3xxxWhichFanErr;
    o.FanSpeedGet = DRAVEBox3xxxFanSpeedGet;
    o.UniqueGet = DRAVEBox3xxxUniqueGet;
    o.PowerControl = DRAVEBox3xxxPowerControl;
    o.LedRaidReadyControl = DRAVEBox3xxxLedRaidReadyControl;
    o.LedDiskStatusControl = DRAVEBox3xxxLedDiskStatusControl;
    o.LedDiskStatusAllControl = DRAVEBox3xxxLedDiskStatusAllControl;
    o.FanControl = DRAVEBox3xxxFanControl;
    o.RedundantPowerStatGet = DRAVEBox3xxxRedundantPowerStatGet;
    o.PSUBuzzerMute = DRAVEBox3xxxPSUBuzzerMute;
    o.PowerBtnDisableSet = DRAVEBox3826PowerBtnDisableSet;
    o.IsPowerBtnDisabled = DRAVEBox3826IsPowerBtnDisabled;
    o.SwitchModeGet = DRAVEBox3826SwitchModeGet;
    return o;
}
// This set goes beyond the 3xxx one by DeepSleepLedCtl and LedDiskLight. A new slot set for one
// family only stays null in the other.
EBOX_SLOTS Ops9705() {
    EBOX_SLOTS o{};
    o.RegEncode = DRAVEBox9705RegEncode;
    o.ReadGPIO = DRAVEBox9705ReadGPIO;
    o.WriteGPIO = DRAVEBox9705WriteGPIO;
    o.IsPowerOn = DRAVEBox9705IsPowerOn;
    o.WhichFanErr = DRAVEBox9705WhichFanErr;
    o.FanSpeedGet = DRAVEBox9705FanSpeedGet;
    o.UniqueGet = DRAVEBox9705UniqueGet;
    o.PowerControl = DRAVEBox9705PowerControl;
    o.LedRaidReadyControl = DRAVEBox9705LedRaidReadyControl;
    o.LedDiskStatusControl = DRAVEBox9705LedDiskStatusControl;
    o.LedDiskStatusAllControl = DRAVEBox9705LedDiskStatusAllControl;
    o.FanControl = DRAVEBox9705FanControl;
    o.RedundantPowerStatGet = DRAVEBox9705RedundantPowerStatGet;
    o.PSUBuzzerMute = DRAVEBox9705PSUBuzzerMute;
    o.PowerBtnDisableSet = DRAVEBox9705PowerBtnDisableSet;
    o.IsPowerBtnDisabled = DRAVEBox9705IsPowerBtnDisabled;
    o.SwitchModeGet = DRAVEBox9705SwitchModeGet;
    o.DeepSleepLedCtl = DRAVEBox9705DeepSleepLedCtl;
    o.LedDiskLight = DRAVEBox9705LedDiskLight;
    return o;
}

// The slots both families fill with the same implementations.
void CommonSlotsFill(EBOX_SLOTS *pOps) {
    pOps->VendorIdGet = DRAVEBoxVendorIdGet;
    pOps->DeviceIdGet = DRAVEBoxDeviceIdGet;
    pOps->DiskPathGet = DRAVEBoxDiskPathGet;
    pOps->ErrorProcessGet = DRAVEBoxHostInfoErrorProcessGet;
    pOps->DeviceListGet = DRAVEBoxDeviceListGet;
    // Both counts look up the model through the handle's own UniqueGet slot and give -1 when that
    // slot is null.
    pOps->MaxDiskGet = EBoxModelDiskCountGet;
    pOps->FanCountGet = EBoxModelFanCountGet;
    // Chips of the 9705 family get these 3xxx functions too.
    pOps->Wait = DRAVEBox3xxxWait;
    pOps->Signal = DRAVEBox3xxxSignal;
}

// The operations of the whole unit, which only its first chip carries.
void UnitLevelSlotsClear(EBOX_SLOTS *pOps) {
    pOps->WhichFanErr = nullptr;
    pOps->FanSpeedGet = nullptr;
    pOps->PowerControl = nullptr;
    pOps->LedRaidReadyControl = nullptr;
    pOps->FanControl = nullptr;
    pOps->FanCountGet = nullptr;
    pOps->RedundantPowerStatGet = nullptr;
    pOps->PSUBuzzerMute = nullptr;
    pOps->PowerBtnDisableSet = nullptr;
    pOps->IsPowerBtnDisabled = nullptr;
    pOps->SwitchModeGet = nullptr;
    pOps->DeepSleepLedCtl = nullptr;
}

}  // namespace

// For a further chip of a single-chip model pOps is left as it was, so the caller's earlier
// contents decide what it holds. An unknown model counts as single-chip. Example: the primary chip
// of an EV640 takes EBoxFanErrSimple and loses the redundant power, buzzer and power button slots,
// while that of an EV9547 keeps its family's whole set.
void ChipSlotsFill(EBOX_SLOTS *pOps, ChipFamily family, const char *szUnique, bool primary) {
    const Model &model = ChipModel(family, szUnique);
    // A further chip of a single-chip model is no chip the library drives.
    if (!primary && !model.multiChip) return;
    EBOX_SLOTS ops = family == ChipFamily::k3xxx ? Ops3xxx() : Ops9705();
    CommonSlotsFill(&ops);
    if (model.fanErr == FanErrForm::kOneFlag) ops.WhichFanErr = EBoxFanErrSimple;
    if (!model.multiChip) {
        ops.RedundantPowerStatGet = nullptr;
        ops.PSUBuzzerMute = nullptr;
    }
    if (!model.powerButton) {
        ops.PowerBtnDisableSet = nullptr;
        ops.IsPowerBtnDisabled = nullptr;
        ops.SwitchModeGet = nullptr;
    }
    // This comes last because the steps above fill unit-level slots again: CommonSlotsFill sets
    // FanCountGet and the one-flag case sets WhichFanErr.
    if (!primary) UnitLevelSlotsClear(&ops);
    *pOps = ops;
}

// Returns 1 for a failing fan, 0 for none seen and -1 when the state cannot be told. A positive
// chip error state counts as 0. With pReg the value is the caller's and no register is read.
int EBoxFanErrSimple(EBOX_HANDLE *pHandle, unsigned *pReg) {
    if (pHandle == nullptr) return -1;
    int state = ChipErrorState(pHandle);
    if (state < 0) return -1;
    if (state > 0) return 0;
    // A failing fan shows in one of a few samples; a read that fails after
    // the first sample keeps the answer "no failure seen".
    for (int sample = 0; sample < 3; ++sample) {
        // The pause lies between samples only, so an answer of 0 after three samples takes about
        // 200 ms.
        if (sample > 0) qlibc::PauseMs(100);
        unsigned value = 0;
        if (pReg != nullptr) {
            value = *pReg;
        } else if (!RegReadLocked(pHandle, 4, &value)) {
            return sample == 0 ? -1 : 0;
        }
        // Only bit 0 set together with bit 1 clear counts as a failure: 0x1 does, while 0x0, 0x2
        // and 0x3 do not.
        if ((value & 0x2) == 0 && (value & 0x1) != 0) return 1;
    }
    return 0;
}

// Bits are cleared before others are set, so a bit in both masks ends up set: word 0xF0 with clear
// 0x30 and set 0x10 is written as 0xD0. When the current word cannot be read, nothing is written.
bool Rebuild3xxxAndWrite(EBOX_HANDLE *pHandle, unsigned clear, unsigned set) {
    unsigned word = 0;
    if (!DRAVEBox3xxxAllInputInfoGet(pHandle, &word)) return false;
    return WordWrite(pHandle, (word & ~clear) | set);
}

}  // namespace drav::eunit
