#include "drav_share.h"
#include "service/conf/pid_file_hup.h"
#include "share/usbcopy/usbcopy_internal.h"

using namespace drav::usbcopy;

int USBCopyVorxdNotify(int signal) {
    // Only models with a copy button run a daemon that listens.
    if (QLIBCFileCheckKeyValue(kDefaultsConf, "sdcopy", "yes", 0) != 1 &&
        QLIBCFileCheckKeyValue(kDefaultsConf, "usbcopy", "yes", 0) != 1)
        return -1;
    if (signal != kSignalFits && signal != kSignalDoesNotFit) return -1;
    return drav::conf::SignalPidFile(kVorxdPid, signal) == 0 ? 0 : -1;
}
