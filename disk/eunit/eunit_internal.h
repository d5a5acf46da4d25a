// Helpers shared by the expansion-unit modules: the model table, the
// information attribute, the chip families' slots and their control frames,
// register and semaphore access, and the steps of enumeration and merging.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/cxx/fixed.h"
#include "core/cxx/log.h"
#include "core/cxx/pause.h"
#include "drav_eunit.h"

namespace drav::eunit {

inline constexpr const char kHostDir[] = "/sys/class/scsi_host/";
inline constexpr const char kInfoName[] = "drav_pm_info";
inline constexpr const char kGpioName[] = "drav_pm_gpio";
inline constexpr const char kSeqFile[] = "/tmp/eunitseq";
inline constexpr const char kUnknown[] = "Unknown";
inline constexpr int kErrNoSlot = 0x2D00;  // the handle lacks an operation that is needed

// The expansion-unit models, one row per model. Chips name their model by
// its short name (the key "Unique"); the slots give the full name.
enum class ChipFamily { k3xxx, k9705 };  // device ids 3726/3826, 9705
enum class FanErrForm {
    kOneFlag,  // one failure flag for the unit
    kPerFan,   // one bit per fan
};
struct Model {
    const char *shortName;
    const char *fullName;  // "Dravonix-" and the short name
    ChipFamily family;
    int disks;         // per chip
    int fans;          // of the unit
    bool multiChip;    // several chips of 3 disks each
    bool powerButton;  // the power button can be disabled, the switch mode read
    FanErrForm fanErr;
    bool fansSwapped;  // the first and third fans are wired the other way round
};

// How ModelFind compares a name with the rows': equal, or (Prefix) the
// row's name begins with it, compared over the given name's length as the
// chips' names are.
enum class ModelKey { kShort, kFull, kShortPrefix, kFullPrefix };

// The rows in their order: where a name fits several rows, the first counts.
std::span<const Model> Models();

// The first row that szName names and keep accepts; nullptr when none.
template <class Keep>
const Model *ModelFind(const char *szName, ModelKey key, Keep keep) {
    bool prefix = key == ModelKey::kShortPrefix || key == ModelKey::kFullPrefix;
    bool full = key == ModelKey::kFull || key == ModelKey::kFullPrefix;
    for (const Model &m : Models()) {
        const char *name = full ? m.fullName : m.shortName;
        if ((prefix ? std::string_view(name).starts_with(szName) : strcmp(szName, name) == 0) &&
            keep(m))
            return &m;
    }
    return nullptr;
}
inline const Model *ModelFind(const char *szName, ModelKey key) {
    return ModelFind(szName, key, [](const Model &) { return true; });
}

// The 3726/3826 models of several chips.
inline bool IsMultiChip3xxx(const Model &m) {
    return m.family == ChipFamily::k3xxx && m.multiChip;
}

// The row of a chip's model in its family; a model this build does not know
// gets the family's defaults (counts unknown, one chip, the family's forms).
const Model &ChipModel(ChipFamily family, const char *szShort);

// The full model name of a chip's "Unique" among its family's models,
// "Unknown" when none matches or the key cannot be read (then errCode is
// recorded unless 0).
const char *FullModelName(EBOX_HANDLE *pHandle, ChipFamily family, int errCode = 0);

int EBoxModelDiskCountGet(EBOX_HANDLE *pHandle);
int EBoxModelFanCountGet(EBOX_HANDLE *pHandle);

// Key of an information attribute into szBuf (cbBuf bytes): true when present
// (possibly empty). A missing file or key is a failed read.
bool InfoKeyGet(const char *szInfoPath, const char *szKey, char *szBuf, int cbBuf);
// The same for the attribute of a host directory (ending in "/").
bool DirInfoKeyGet(const char *szDir, const char *szKey, char *szBuf, int cbBuf);

// Key "EMID" or "Unique" of a handle's information attribute (a buffer of at
// least 32 bytes); a failed read is logged with the host number. 1/0.
int ChipIdentityGet(EBOX_HANDLE *pHandle, const char *szKey, char *szBuf, int cbBuf);

bool EBoxHostDirIsPortMultiplier(const char *szDir);
int EBoxHostInfoInit(const char *szName, EBOX_HOST_INFO *pInfo);
int EBoxHostInfoIdsLoad(EBOX_HOST_INFO *pInfo);
bool EBoxHostInfoIsPrimary(EBOX_HOST_INFO *pInfo);
// The family of a chip's "deviceid"; none for a chip this library does not drive.
std::optional<ChipFamily> ChipFamilyOf(const char *szDeviceId);
// Splits a "drav_device_list" value at "," onto *ppList; false on failure.
bool DiskListSplit(const char *szList, QLIBSZLIST **ppList);

int EBoxDiskUnitNameFind(const char *szDisk, char *szBuf, int cbBuf, EBOX_HOST_INFO *pUnits);
int EBoxHostInfoMergeOne(EBOX_HOST_INFO **ppList, EBOX_HOST_INFO *pChip, QLIBSZLIST *pSeq);
int EBoxUnitChipJoin(EBOX_HOST_INFO *pUnit, EBOX_HANDLE *pChip);

int EBoxSysfsGPIOWrite(EBOX_HANDLE *pHandle, unsigned value);
// The key "gpio" of the GPIO attribute, hexadecimal; false on a failed read.
bool EBoxSysfsGPIORead(EBOX_HANDLE *pHandle, unsigned *pValue);
// Host number, attribute paths and semaphore of a handle set up for szDir;
// false when the paths do not fit.
bool HandleCommonSet(EBOX_HANDLE *pHandle, const char *szDir, int host);

// The slots of a chip by family, model ("Unique") and place in its unit.
void ChipSlotsFill(EBOX_SLOTS *pOps, ChipFamily family, const char *szUnique, bool primary);

// The chip's error handling as ErrorProcessGet tells it: -1 the call failed,
// 1 in error handling, 0 not (or no such slot).
int ChipErrorState(EBOX_HANDLE *pHandle);

// ChipErrorState for the 9705 operations, which record their codes: a
// missing handle (0x0D00) gives -2, a failed ErrorProcessGet (0x2A00) -1.
int ChipState9705(EBOX_HANDLE *pHandle);

// A chip register read through the handle's slots, without lock.
inline bool RegRead(EBOX_HANDLE *pHandle, int reg, unsigned *pValue) {
    return DRAVEBoxGPIOInfoGet(reg, pHandle, pValue, 0) == 1;
}
inline bool RegReadLocked(EBOX_HANDLE *pHandle, int reg, unsigned *pValue) {
    return DRAVEBoxGPIOInfoGet(reg, pHandle, pValue, 1) == 1;
}
inline bool WordWrite(EBOX_HANDLE *pHandle, unsigned value) {
    return DRAVEBoxGPIOInfoSet(0, pHandle, value, 0) == 1;
}

// Waits the given seconds through the machine's wait (shortened in the fixture).
void SleepSeconds(unsigned seconds);

// 3726/3826: the single-fan form of WhichFanErr.
int EBoxFanErrSimple(EBOX_HANDLE *pHandle, unsigned *pReg);

// The control frame of the 3726/3826 family: error handling, the check of the
// request (which logs its own refusal), the semaphore around the body.
// check() gives true to go on; body() does the rebuild and writes.
template <class Check, class Body>
int Control3xxx(EBOX_HANDLE *pHandle, Check check, Body body) {
    if (pHandle == nullptr) return 0;
    int state = ChipErrorState(pHandle);
    if (state < 0) return 0;
    if (state > 0) return 1;  // the kernel handles the chip: leave it alone
    if (!check()) return 0;
    if (pHandle->ops.Wait != nullptr && !pHandle->ops.Wait(pHandle)) {
        QLIBC_LOG(LOG_ERR, "Wait fail");
        return 0;
    }
    int result = body() ? 1 : 0;
    if (pHandle->ops.Signal != nullptr && !pHandle->ops.Signal(pHandle))
        QLIBC_LOG(LOG_ERR, "Signal fail");
    return result;
}

// Rebuilds the output word of a 3726/3826 chip, keeps the bits outside
// clear and writes it with the bits of set.
bool Rebuild3xxxAndWrite(EBOX_HANDLE *pHandle, unsigned clear, unsigned set);

// The control frame of the 9705 family on one register. early() and check()
// give no value to go on, or the result to return at once (they record their
// own codes); early() runs before the register address is formed. bits(value)
// turns the value read into the value to write (its data bits only).
// errCode: what a failed ErrorProcessGet records (0: nothing).
struct Frame9705 {
    int reg;
    int inErrorResult;
    int errCode;
};
template <class Early, class Check, class Bits>
int Control9705(EBOX_HANDLE *pHandle, Frame9705 frame, Early early, Check check, Bits bits) {
    if (pHandle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    int state = ChipErrorState(pHandle);
    if (state < 0) {
        if (frame.errCode != 0) QLIBC_ERR(frame.errCode);
        return 0;
    }
    if (state > 0) return frame.inErrorResult;
    if (std::optional<int> r = early()) return *r;
    if (pHandle->ops.RegEncode == nullptr) return QLIBC_FAIL_AS(kErrNoSlot, 0);
    unsigned addr = pHandle->ops.RegEncode(pHandle, static_cast<unsigned>(frame.reg));
    if (addr == 255) return QLIBC_FAIL_AS(QLIBC_E_CHILD, 0);
    if (std::optional<int> r = check()) return *r;
    if (pHandle->ops.Wait != nullptr && !pHandle->ops.Wait(pHandle))
        return QLIBC_FAIL_AS(QLIBC_E_CHILD, 0);
    int result = 0;
    unsigned value = 0;
    if (!RegRead(pHandle, frame.reg, &value)) {
        QLIBC_ERR(QLIBC_E_CHILD);
    } else if (!bits(addr, value)) {
        QLIBC_ERR(QLIBC_E_CHILD);
    } else {
        result = 1;
    }
    if (pHandle->ops.Signal != nullptr && !pHandle->ops.Signal(pHandle)) QLIBC_ERR(QLIBC_E_CHILD);
    return result;
}

// The usual 9705 change: the register's bits in clear replaced by set.
inline auto Replace9705(EBOX_HANDLE *pHandle, unsigned clear, unsigned set) {
    return [pHandle, clear, set](unsigned addr, unsigned value) {
        return WordWrite(pHandle, addr | set | (value & ~clear));
    };
}
inline std::optional<int> Proceed() {
    return std::nullopt;
}

// One step (-1 take, +1 release) on the host semaphore of a handle, obtaining
// the set first when the handle has none; 1/0.
int HostSemOp(EBOX_HANDLE *pHandle, short op);

// A unit operation that is its first chip's: the chip's slot with the
// caller's arguments, or dflt when the unit has no chip or the chip no slot.
template <class R, class... P, class... A>
R ForwardFirst(EBOX_HANDLE *pUnit, R (*EBOX_SLOTS::*slot)(EBOX_HANDLE *, P...), R dflt, A... args) {
    EBOX_HANDLE *chip = pUnit != nullptr ? pUnit->next : nullptr;
    if (chip == nullptr || chip->ops.*slot == nullptr) return dflt;
    return (chip->ops.*slot)(chip, args...);
}

// The flags of the two power supplies (bit 0 the first, bit 1 the second);
// the number of flags set.
inline int PowerFlagsSet(int *pFlags, bool first, bool second) {
    *pFlags = (first ? 1 : 0) | (second ? 2 : 0);
    return (first ? 1 : 0) + (second ? 1 : 0);
}

// One bit of a register read with lock: 1 or 0, -1 on failure (a missing
// handle records 0x0D00, a failed ErrorProcessGet failCode unless 0);
// inErrorResult, with inErrorCode recorded unless 0, while the kernel handles
// the chip.
int RegisterBitGet(EBOX_HANDLE *pHandle, int reg, unsigned bit, int inErrorResult, int inErrorCode,
                   int failCode = 0);

// The SCSI hosts ("host*" in kHostDir) in name order into *pHosts; false when
// their listing failed.
bool ScsiHosts(std::vector<std::string> *pHosts);
}  // namespace drav::eunit
