/*
 * Maps a copy type to its static row of key names; callers also use the null answer as their type
 * check.
 */
#include "share/usbcopy/usbcopy_internal.h"

namespace drav::usbcopy {

const Keys *KeysOf(int type) {
    static const Keys kKeys[] = {
        {"usbcopyfolder", "usbcopydev", "usbcopypath", "usbcopy"},
        {"sdcopyfolder", "sdcopydev", "sdcopypath", "sdcopy"},
    };
    return type == 1 || type == 2 ? &kKeys[type - 1] : nullptr;
}

}  // namespace drav::usbcopy
