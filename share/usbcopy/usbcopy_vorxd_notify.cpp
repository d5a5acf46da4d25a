#include "drav_share.h"
#include "core/cxx/child.h"
#include "share/usbcopy/usbcopy_internal.h"

using namespace drav::usbcopy;

int USBCopyVorxdNotify(int signal) {
    // Only models with a copy button run a daemon that listens.
    if (QLIBCFileCheckKeyValue(kDefaultsConf, "sdcopy", "yes", 0) != 1 &&
        QLIBCFileCheckKeyValue(kDefaultsConf, "usbcopy", "yes", 0) != 1)
        return -1;
    if (signal != kSignalFits && signal != kSignalDoesNotFit) return -1;
    return qlibc::proc::SignalPidFile(kVorxdPid, signal) == 0 ? 0 : -1;
}
