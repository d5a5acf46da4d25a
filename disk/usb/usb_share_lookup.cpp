#include "disk/usb/usb_internal.h"

namespace drav::usb {

// The share database is not part of this library yet: no share map, no eSATA
// share records, so the volume views name their shares from the mount point.
bool MapShareGet(const std::string &, char (&)[128], char (&)[128]) {
    return false;
}

int SataShareOfMount(std::string_view, char (&)[128], char (&)[128]) {
    return 0;
}

}  // namespace drav::usb
