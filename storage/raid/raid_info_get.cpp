/*
 * Reads the current data of one md array into a new RAID_INFO. DRAVRaidInfoGet checks the path and
 * allocates the record, and Fill completes it from driver requests on an open descriptor and from
 * sysfs. The order inside Fill matters: the level decides how the member size and the status are
 * obtained, and the status of most levels needs the member list. Only a result of 1 hands the
 * record to the caller; for 0 or -1 it is freed and *ppInfo stays as it was.
 */
#include <sys/sysmacros.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "core/cxx/small_file.h"
#include "core/platform/md_request.h"
#include "storage/raid/raid_internal.h"

namespace {

// The major number of partitionable arrays from the block-device section of
// "/proc/devices"; -1 when it has none. Read once per process.
int MdpMajor() {
    // Here -2 means not looked up yet and -1 looked up without success, so a failed lookup is not
    // repeated either.
    static int s_major = -2;
    if (s_major != -2) return s_major;
    s_major = -1;
    bool block = false;
    (void)qlibc::file::ReadLines("/proc/devices", [&](std::string_view line) {
        const std::string text(line);
        char first[64] = "", second[64] = "";
        // A line such as "254 mdp" splits into number and name; a blank line yields no field and
        // is skipped.
        if (sscanf(text.c_str(), "%63s %63s", first, second) < 1) return qlibc::file::Visit::kNext;
        // Character devices are listed ahead of this heading, and a major number from that section
        // would be of the wrong kind.
        if (strcmp(first, "Block") == 0 && strcmp(second, "devices:") == 0) {
            block = true;
        } else if (block && strcmp(second, "mdp") == 0) {
            s_major = atoi(first);
            return qlibc::file::Visit::kStop;
        }
        return qlibc::file::Visit::kNext;
    });
    return s_major;
}

// The member size in sectors as sysfs tells it, or 0.
uint64_t RaidComponentSizeGet(int fd) {
    dev_t dev;
    if (qlibc::platform::MdRequest().getDeviceNumber(fd, &dev) != 0) return 0;
    char path[96];
    // A partitionable array takes 64 minor numbers, so minor 128 belongs to md_d2; a plain array
    // takes one, so minor 2 is md2.
    if (static_cast<int>(major(dev)) == MdpMajor()) {
        snprintf(path, sizeof(path), "/sys/block/md_d%u/md/component_size", minor(dev) / 64);
    } else {
        snprintf(path, sizeof(path), "/sys/block/md%u/md/component_size", minor(dev));
    }
    // A value that fills the whole 50 bytes read is not believed.
    std::string line;
    if (qlibc::FirstLine(path, &line, 50) != qlibc::FirstLineIs::kRead || line.size() == 50)
        return 0;
    // The file holds KiB and a sector is 512 bytes, hence the factor: 1024 becomes 2048 sectors.
    // Fill halves it again.
    return strtoull(line.c_str(), nullptr, 10) * 2;
}

// The array read into the record: 1, 0 (no array runs) or -1.
int Fill(RAID_INFO *pInfo) {
    // The owner closes the descriptor on every return below.
    qlibc::Fd fd(drav::raid::OpenArray(LOG_DEBUG, pInfo->path));
    if (!fd.Ok()) return -1;
    mdu_array_info_t array;
    memset(&array, 0, sizeof(array));
    if (DRAVRaidIoctlInfo(fd.Get(), &array) != 0) {
        // RequestFailed recorded this code for ENODEV, which is an answer and not a failure.
        if (QLIBCErrGet() == drav::storage::kErrNoArray) return 0;
        QLIBC_LOG(LOG_DEBUG, "Failed to ioctl for raid status, errno=0X%X", QLIBCErrGet());
        return -1;
    }
    pInfo->sbMajor = array.major_version;
    pInfo->sbMinor = array.minor_version;
    pInfo->level = drav::raid::LevelBitFromKernel(array.level);
    // An unknown level is only logged; the rest of the record is still read, with level 0.
    if (pInfo->level == 0) QLIBC_LOG(LOG_DEBUG, "Not supported RAID level: %d", array.level);
    pInfo->raidDisks = array.raid_disks;
    pInfo->activeDisks = array.active_disks;
    pInfo->spareDisks = array.spare_disks;

    if (DRAVRaidIoctlSize(fd.Get(), &pInfo->arraySize) != 0) {
        QLIBC_LOG(LOG_DEBUG, "Failed to ioctl for raid size, errno=0X%X", QLIBCErrGet());
        return -1;
    }
    // The request's member size is a 32-bit KiB count: past that only sysfs knows.
    uint64_t kib = static_cast<uint32_t>(array.size);
    // The driver's figure stands for major version 0, or when the array size is at most 0xFFFFFFFE
    // and the figure is not 0. In every other case sysfs is asked, and a failure there leaves 0.
    if (!(array.major_version == 0 || (pInfo->arraySize <= 0xFFFFFFFEULL && kib != 0)))
        kib = RaidComponentSizeGet(fd.Get()) / 2;
    // Members of linear and RAID 0 arrays may differ in size, so no single member size is given.
    if (pInfo->level == DRAV_RAID_LEVEL_0 || pInfo->level == DRAV_RAID_LEVEL_LINEAR) kib = 0;
    pInfo->componentSize = kib * 1024;

    // If the second call fails, the members are already attached to the record and are freed with
    // it by DRAVRaidInfoGet.
    if (DRAVRaidDiskListGet(pInfo->path, &pInfo->disks) != 0 ||
        DRAVRaidRebuildStatusGet(fd.Get(), &pInfo->resync) != 0) {
        QLIBC_LOG(LOG_DEBUG, "Failed to get disk list for /dev/md%d, errno=0X%X", pInfo->number,
                  QLIBCErrGet());
        return -1;
    }
    int status = 0;
    // Level 10 takes the driver's own verdict; for the other levels the status is worked out from
    // the counts and the member list read above.
    if (pInfo->level == DRAV_RAID_LEVEL_10) {
        if (DRAVRaidIoctlStatus(fd.Get(), &status) != 0) {
            QLIBC_LOG(LOG_DEBUG, "Failed to ioctl for raid size, errno=0X%X", QLIBCErrGet());
            return -1;
        }
    } else if (DRAVRaidDecideStatus(&array, pInfo->disks, &status) != 0) {
        QLIBC_LOG(LOG_DEBUG, "Failed to decide raid status for /dev/md%d, errno=0X%X",
                  pInfo->number, QLIBCErrGet());
        return -1;
    }
    pInfo->status = status;
    return 1;
}

}  // namespace

int DRAVRaidInfoGet(const char *szPath, RAID_INFO **ppInfo) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(ppInfo != nullptr, "((void *)0) != ppInfo"))
        return -1;
    int number = 0;
    if (!drav::raid::CheckArrayPath(LOG_DEBUG, szPath, &number)) return -1;
    auto *pInfo = static_cast<RAID_INFO *>(calloc(1, sizeof(RAID_INFO)));
    if (pInfo == nullptr) {
        QLIBC_LOG(LOG_DEBUG, "Failed to calloc, errno=%m");
        return QLIBC_FAIL(QLIBC_E_NOMEM);
    }
    pInfo->number = number;
    // The path is rebuilt from the number, so text behind it is dropped: "/dev/md2p1" is stored as
    // "/dev/md2".
    snprintf(pInfo->path, sizeof(pInfo->path), "/dev/md%d", number);
    int rc = Fill(pInfo);
    if (rc != 1) {
        DRAVRaidInfoFree(pInfo);
        return rc;
    }
    *ppInfo = pInfo;
    return 1;
}
