/*
 * Switches the auto_remap attribute of one md array on or off through sysfs.
 */
#include <fcntl.h>
#include <unistd.h>

#include "storage/raid/raid_internal.h"

int DRAVRaidBadSectorRemap(const char *szPath, int on) {
    if (szPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // Set by CheckArrayPath from the array path; a 2 here leads to "/sys/block/md2/md/auto_remap".
    int number = 0;
    if (!drav::raid::CheckArrayPath(LOG_ERR, szPath, &number)) return -1;
    // Only text for the error message; it is not run.
    std::string cmd;
    (void)drav::raid::FitCommand(&cmd, 128, "echo %d > /sys/block/md%d/md/auto_remap", on ? 1 : 0,
                                 number);
    // The switch is one write of the sysfs attribute, no shell between.
    std::string attr = "/sys/block/md" + std::to_string(number) + "/md/auto_remap";
    const char *value = on ? "1\n" : "0\n";
    qlibc::Fd fd(open(attr.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    // Both bytes, the digit and the newline, have to be accepted.
    if (!fd.Ok() || write(fd.Get(), value, 2) != 2) {
        QLIBC_LOG(LOG_ERR, "failed to %s, errno=0x%X", cmd.c_str(), 1);
        return -1;
    }
    return 0;
}
