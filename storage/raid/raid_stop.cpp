/*
 * Stops an array with mdadm -S once the path has passed the device check. The formatted cmd is
 * only a check; the arguments are run separately.
 */
#include "storage/raid/raid_internal.h"

int DRAVRaidStop(const char *szPath) {
    std::string cmd;
    if (szPath == nullptr || !drav::raid::AreDevices({szPath}) ||
        !drav::raid::FitCommand(&cmd, 128, "/sbin/mdadm -S %s > /dev/null 2>&1", szPath)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    if (drav::raid::RunArgv({"/sbin/mdadm", "-S", drav::raid::kEnd, szPath}) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to mdadm stop '%s'", szPath);
        return -1;
    }
    return 0;
}
