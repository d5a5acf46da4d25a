/*
 * Adds one device to an existing array with mdadm. The level read from the array decides the form:
 * a redundant array takes the device by a plain add, a linear one is grown by it, and other
 * levels, RAID 0 among them, are refused. Each case keeps two forms of the command, argv to run
 * and cmd to log, and they have to be changed together.
 */
#include <algorithm>

#include "core/cxx/child.h"
#include "storage/raid/raid_internal.h"

int DRAVRaidAdd(const char *szPath, const char *szDevice) {
    if (szPath == nullptr || szDevice == nullptr || !drav::raid::AreDevices({szPath, szDevice})) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    drav::RaidInfoPtr info;
    if (!drav::raid::ReadArrayToChange(szPath, &info)) return -1;
    std::string cmd;
    std::vector<std::string> argv;
    bool toLog = false;
    switch (info->level) {
        case DRAV_RAID_LEVEL_1:
        case DRAV_RAID_LEVEL_5:
        case DRAV_RAID_LEVEL_6:
        case DRAV_RAID_LEVEL_10:
            // The redundant levels name a log file for the tool's output.
            toLog = true;
            argv = {"/sbin/mdadm", szPath, "-a", drav::raid::kEnd, szDevice};
            if (!drav::raid::FitCommand(&cmd, 512, "/sbin/mdadm %s -a %s > /tmp/raid_add.log 2>&1",
                                        szPath, szDevice)) {
                QLIBC_LOG(LOG_ERR, "Bad parameters");
                return -1;
            }
            break;
        case DRAV_RAID_LEVEL_LINEAR:
            argv = {"/sbin/mdadm", "--grow", szPath, "-a", drav::raid::kEnd, szDevice};
            if (!drav::raid::FitCommand(&cmd, 512, "/sbin/mdadm --grow %s -a %s > /dev/null 2>&1",
                                        szPath, szDevice)) {
                QLIBC_LOG(LOG_ERR, "Bad parameters");
                return -1;
            }
            break;
        default:
            QLIBC_LOG(LOG_ERR, "Bad raid level to add disk: %d", info->level);
            return -1;
    }
    // Stays at -1 unless RunArgv stores a status; the message below decodes it only when it is not
    // negative.
    int raw = -1;
    int rc = drav::raid::RunArgv(argv, &raw, toLog ? "/tmp/raid_add.log" : nullptr);
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to '%s', WEXITSTATUS(err) = %d, ret = %d", cmd.c_str(),
                  raw >= 0 ? std::max(qlibc::proc::ExitStatus(raw), 0) : 0, raw);
        return -1;
    }
    return 0;
}
