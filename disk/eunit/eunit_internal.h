// Helpers shared by the expansion-unit modules: the information attribute,
// the chip families' slot tables and their control frames, and the steps of
// enumeration and merging.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "core/cxx/log.h"
#include "drav_eunit.h"

namespace drav::eunit {

inline constexpr const char kHostDir[] = "/sys/class/scsi_host/";
inline constexpr const char kInfoName[] = "drav_pm_info";
inline constexpr const char kGpioName[] = "drav_pm_gpio";
inline constexpr const char kSeqFile[] = "/tmp/eunitseq";
inline constexpr const char kUnknown[] = "Unknown";
inline constexpr int kErrNoSlot = 0x2D00;  // the handle lacks an operation that is needed

// Forget the cached positive support answer (tests).
void EBoxSupportCacheReset();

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
int EBoxModelDiskCountGet(EBOX_HANDLE *pHandle);
int EBoxModelFanCountGet(EBOX_HANDLE *pHandle);
int EBoxSysfsGPIOWrite(EBOX_HANDLE *pHandle, unsigned value);
// The key "gpio" of the GPIO attribute, hexadecimal; false on a failed read.
bool EBoxSysfsGPIORead(EBOX_HANDLE *pHandle, unsigned *pValue);
bool EBoxIs3xxxChip(const char *szDeviceId);
bool EBoxIs9705Chip(const char *szDeviceId);
int EBoxDiskUnitNameFind(const char *szDisk, char *szBuf, int cbBuf, EBOX_HOST_INFO *pUnits);
int EBoxHostInfoMergeOne(EBOX_HOST_INFO **ppList, EBOX_HOST_INFO *pChip, QLIBSZLIST *pSeq);
int EBoxUnitChipJoin(EBOX_HOST_INFO *pUnit, EBOX_HANDLE *pChip);

// Host number, attribute paths and semaphore of a handle set up for szDir;
// false when the paths do not fit.
bool HandleCommonSet(EBOX_HANDLE *pHandle, const char *szDir, int host);
// Splits a "drav_device_list" value at "," onto *ppList; false on failure.
bool DiskListSplit(const char *szList, QLIBSZLIST **ppList);

// The slots of a chip by family, model ("Unique") and place in its unit.
void EBox3xxxSlotsFill(EBOX_SLOTS *pOps, const char *szUnique, bool primary);
void EBox9705SlotsFill(EBOX_SLOTS *pOps, const char *szUnique, bool primary);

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

void SleepMs(unsigned ms);
void SleepUs(unsigned us);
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

// The full model name of a chip's "Unique" among the family's short names,
// "Unknown" when none matches or the key cannot be read (then errCode is
// recorded unless 0).
const char *FullModelName(EBOX_HANDLE *pHandle, std::initializer_list<const char *> shortNames,
                          int errCode = 0);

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
}  // namespace drav::eunit
