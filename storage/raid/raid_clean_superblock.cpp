#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/file.h"
#include "core/qlibc.h"
#include "storage/raid/raid_internal.h"

namespace {

// Only the appliance's own disks: an external disk that carries a copy of a
// member (a USB clone) keeps its superblock.
bool IsOwnDisk(const char *szDevice) {
    DISK_ID id = {};
    if (DRAVDiskPathParse(szDevice, &id) != 0) return false;
    return (id.cnr & (DISK_CNR_INTERNAL | DISK_CNR_EUNIT)) != 0;
}

}  // namespace

int DRAVRaidCleanSuperblock(const RAID_INFO *pInfo, const char *szUuid) {
    if (pInfo == nullptr || szUuid == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const char *prefix = QLIBCINFOSupportSas() > 0 ? "sas" : "sd";
    using qlibc::file::Visit;
    int rc = qlibc::file::ReadLines("/proc/partitions", [&](std::string_view line) {
        // A last line without its newline may have been cut: it is not taken.
        if (!line.ends_with('\n')) return Visit::kNext;
        line.remove_suffix(1);
        const std::string text(line);
        // The name is the line's last field, taken whole.
        char major[16], minor[16], blocks[32], name[64];
        if (sscanf(text.c_str(), "%15s %15s %31s %63s", major, minor, blocks, name) != 4 ||
            !std::string_view(name).starts_with(prefix))
            return Visit::kNext;
        std::string device = std::string("/dev/") + name;
        if (device.size() >= 64 || !IsOwnDisk(device.c_str())) return Visit::kNext;
        RAID_SUPERBLOCK sb = {};
        if (DRAVRaidSuperblockGet(device.c_str(), &sb) <= 0 || strcmp(sb.uuid, szUuid) != 0)
            return Visit::kNext;
        if (drav::raid::RunArgv({"/sbin/mdadm", "--zero-superblock", drav::raid::kEnd, device}) !=
            0) {
            QLIBC_LOG(LOG_ERR, "Failed to zero RAID superblock '%s'", device.c_str());
            QLIBC_LOG(LOG_ERR, "Failed to clean suerblock of '%s'", device.c_str());
            return Visit::kFail;
        }
        QLIBC_LOG(LOG_INFO, "[Info] Clean RAID superblock on '%s'", device.c_str());
        return Visit::kNext;
    });
    // A table that could not be read to its end may hold members still to clean.
    if (rc == QLIBC_E_OPEN || rc == QLIBC_E_READ) {
        QLIBC_LOG(LOG_ERR, "Failed to do '%s'",
                  (std::string("/bin/grep ") + prefix + " /proc/partitions").c_str());
        return -1;
    }
    return rc == 0 ? 0 : -1;
}
