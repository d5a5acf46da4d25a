/*
 * Takes one member out of an array with mdadm. With failFirst it marks the device faulty, polls
 * the member list until the device is no longer working, and only then removes it, because md
 * refuses to remove an active member.
 */
#include <algorithm>
#include <cstring>

#include "core/cxx/child.h"
#include "core/platform/machine.h"
#include "storage/raid/raid_internal.h"

namespace {

constexpr int kStillHeld =
    DRAV_RAID_DISK_IN_SYNC | DRAV_RAID_DISK_RECOVERING | DRAV_RAID_DISK_SPARE;

int ExitOf(int raw) {
    // Used for log text only: a negative raw status and a negative exit code both become 0.
    return raw >= 0 ? std::max(qlibc::proc::ExitStatus(raw), 0) : 0;
}

// Whether the array still holds the device as a working member: 1 yes, 0 no, -1.
int StillHeld(const char *szPath, const char *szDevice) {
    RAID_DISK *raw = nullptr;
    if (DRAVRaidDiskListGet(szPath, &raw) < 0) {
        QLIBC_LOG(LOG_DEBUG, "Failed to get disk list for %s, errno=0X%X", szPath, QLIBCErrGet());
        return -1;
    }
    drav::RaidDiskListPtr disks(raw);
    // A device missing from the list counts as not held, so a member that has already gone passes
    // just like a faulty one.
    for (const RAID_DISK *d = raw; d != nullptr; d = d->next)
        if (strcmp(d->path, szDevice) == 0) return (d->state & kStillHeld) != 0 ? 1 : 0;
    return 0;
}

}  // namespace

int DRAVRaidRemoveDisk(const char *szPath, const char *szDevice, int failFirst) {
    // This string is never run. Formatting it serves as a check on the arguments, while RunArgv
    // gets them one by one.
    std::string cmd;
    if (szPath == nullptr || szDevice == nullptr || !drav::raid::AreDevices({szPath, szDevice}) ||
        !drav::raid::FitCommand(&cmd, 128, "/sbin/mdadm %s -f %s > /dev/null 2>&1", szPath,
                                szDevice)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    int raw = -1;
    if (failFirst) {
        if (drav::raid::RunArgv({"/sbin/mdadm", szPath, "-f", drav::raid::kEnd, szDevice}, &raw) !=
            0) {
            QLIBC_LOG(LOG_ERR, "Failed to remove '%s' from '%s', WEXITSTATUS(err) = %d, err = %d",
                      szDevice, szPath, ExitOf(raw), raw);
            return -1;
        }
        for (int check = 1;; ++check) {
            int held = StillHeld(szPath, szDevice);
            // The device may already be marked faulty at this point, but it has not been removed
            // from the array.
            if (held < 0) return -1;
            if (held == 0) break;
            // The check comes before the one-second wait, so the sixth and last check falls about
            // five seconds after the first.
            if (check == 6) {
                QLIBC_LOG(LOG_DEBUG, "Failed to fault dev %s, errno=0X%X", szDevice, QLIBCErrGet());
                return -1;
            }
            (void)qlibc::platform::Machine().wait(-1, 1);
        }
    }
    if (drav::raid::RunArgv({"/sbin/mdadm", szPath, "-r", drav::raid::kEnd, szDevice}, &raw) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to remove '%s' from '%s', WEXITSTATUS(err) = %d, err = %d",
                  szDevice, szPath, ExitOf(raw), raw);
        return -1;
    }
    return 0;
}
