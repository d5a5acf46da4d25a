/*
 * Raises the number of raid devices of an array, added being the increase and not the new total.
 * It attaches no disks itself; mdadm expects them in the array when the reshape starts.
 */
#include <ctime>

#include "core/cxx/dirs.h"
#include "core/platform/machine.h"
#include "storage/raid/raid_internal.h"

int DRAVRaidDevCountChange(const char *szPath, int added) {
    if (szPath == nullptr || added < 1 || !drav::raid::AreDevices({szPath})) {
        QLIBC_LOG(LOG_ERR, "Bad parameters: diskCount=%d ", added);
        return -1;
    }
    drav::RaidInfoPtr info;
    if (!drav::raid::ReadArrayToChange(szPath, &info)) return -1;
    std::string backup;
    // Only these two levels get a backup file, which mdadm uses to protect the data being moved if
    // the reshape is interrupted. The array number and the local time to the second keep the names
    // apart.
    if (info->level == DRAV_RAID_LEVEL_5 || info->level == DRAV_RAID_LEVEL_6) {
        (void)qlibc::dirs::MakeDirs("/etc/raid/bkp_reshape");
        time_t now = qlibc::platform::Machine().now();
        struct tm tm = {};
        localtime_r(&now, &tm);
        char stamp[32];
        strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &tm);
        backup =
            "--backup-file=/etc/raid/bkp_reshape/md" + std::to_string(info->number) + "_" + stamp;
    }
    // mdadm wants the total: 4 raid devices and added = 1 give "-n 5".
    const int count = info->raidDisks + added;
    std::string cmd;
    if (!drav::raid::FitCommand(&cmd, 512, "/sbin/mdadm --grow %s -n %d %s >/dev/null 2>&1", szPath,
                                count, backup.c_str())) {
        QLIBC_LOG(LOG_ERR, "Bad parameters: diskCount=%d ", added);
        return -1;
    }
    std::vector<std::string> argv = {"/sbin/mdadm", "--grow", szPath, "-n", std::to_string(count)};
    // An empty string would reach mdadm as an argument of its own.
    if (!backup.empty()) argv.push_back(backup);
    int rc = drav::raid::RunArgv(argv);
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "mdadm failed to [%s], errno=%d", cmd.c_str(), rc);
        return -1;
    }
    (void)qlibc::platform::Machine().wait(-1, 2);
    return 0;
}
