// Helpers shared by the disk-name modules.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "core/cxx/log.h"
#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "drav_disk.h"

namespace drav::disk {

inline constexpr const char kDefaultsFile[] = "/etc.defaults/dravinfo.conf";
inline constexpr int kErrListFull = 0xBE00;  // the caller's buffer cannot take the next name

// The port masks of a SATA model: bit n stands for the port letter 'a' + n.
struct PortMasks {
    uint64_t usb, esata, internal, cache;
};

// The masks, loaded from the defaults file whenever the cached USB mask is 0
// (a model without USB ports reads them on every call). False when
// "usbportcfg" cannot be read.
bool PortMasksGet(PortMasks *pMasks);
// The USB port count of a SAS model, read while the cached count is 0.
unsigned UsbPortNumGet();

// The text behind a leading "/dev/" (when the name starts "/dev" and its fifth
// character is '/'), else the name itself.
inline const char *SkipDevPrefix(const char *sz) {
    std::string_view v(sz);
    return v.starts_with("/dev/") ? sz + 5 : sz;
}

// The text 5 characters behind the first "/dev" in the name (or the name when
// it holds none); never beyond the end of a name that ends in "/dev".
inline const char *AfterDevOccurrence(const char *sz) {
    std::string_view v(sz);
    size_t at = v.find("/dev");
    if (at == std::string_view::npos) return sz;
    return at + 5 <= v.size() ? sz + at + 5 : sz + v.size();
}

// The system or first data device of the model: szRaidDev on models with RAID
// support, else partition szPart of the first "sd" disk; 0 or -1.
int ModelDevicePathGet(char *szDevPath, int cbDevPath, const char *szRaidDev, const char *szPart);

// Port type to container bit: 0 with the bit, -1 (nothing written) for a type
// without one.
int DiskPortTypeToCnr(int portType, int *pCnr);

// The glob pattern of the disks of one port type on this model family:
// kPattern written, kNone (nothing of that type here: an empty result), kFail
// (logged). fSimple: the string form, which has no empty answer.
enum class PortGlob { kPattern, kNone, kFail };
PortGlob PortGlobGet(DISK_PORT_TYPE type, bool fSimple, char *szPattern, size_t cbPattern);
// Globs the pattern: 1 matches, 0 none, -1 (logged where the kind is known).
int PortGlobRun(qlibc::Glob *pGlob, const char *szPattern);
// The name behind the last '/' of a match when the port check gives type.
const char *PortGlobTake(const char *szPath, DISK_PORT_TYPE type);

// The byte count of a device (BLKGETSIZE64): kOk; kAbsent when the open
// fails with ENXIO (an empty slot); kOpenFailed and kIoctlFailed, logged
// with the caller's place when fLog is set.
enum class DeviceSize { kOk, kAbsent, kOpenFailed, kIoctlFailed };
DeviceSize DeviceBytesGet(const char *szPath, uint64_t *pBytes, bool fLog,
                          std::source_location where = std::source_location::current());

}  // namespace drav::disk
