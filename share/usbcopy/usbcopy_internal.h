// What the copy-destination modules share: the files, the default share and
// the keys of each copy type.
#pragma once

namespace drav::usbcopy {

inline constexpr const char kInfoConf[] = "/etc/dravinfo.conf";
inline constexpr const char kDefaultsConf[] = "/etc.defaults/dravinfo.conf";
// Written by the device handling while a device is being copied.
inline constexpr const char kApplying[] = "/tmp/usbdiskapplying";
inline constexpr const char kDefaultShare[] = "public";
inline constexpr const char kVorxdPid[] = "/var/run/vorxd.pid";
inline constexpr int kSignalFits = 10;
inline constexpr int kSignalDoesNotFit = 12;

struct Keys {
    const char *dest;        // the destination share in kInfoConf
    const char *dev;         // the device being copied, in kApplying
    const char *copyPath;    // where its data is mounted, in kApplying
    const char *capability;  // the model's support, in kDefaultsConf
};

// The keys of a copy type (1 USB, 2 SD); nullptr for any other.
const Keys *KeysOf(int type);

}  // namespace drav::usbcopy
