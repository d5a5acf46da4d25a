/*
 * Creates one logical partition, number 5 or higher, behind what precedes it. Number 5 opens the
 * data area: the area is cleaned and, on an MBR disk, the extended partition 3 is created to hold
 * the logical ones. A later number is placed after the partition one below it, so they have to be
 * created in ascending order.
 */
#include "disk/partition/partition_internal.h"
#include "drav_storage.h"
#include "drav_ha.h"

namespace {

using namespace drav::partition;

// The extended partition 3 over the data area of an MBR disk: the largest
// whole number of 255-head, 63-sector cylinders behind the reserved sectors,
// its low five bits cleared.
int ExtendedCreate(const char *szDisk, int version, uint64_t gap3) {
    uint64_t sectors = 0;
    int rc = DRAVDiskSizeGet(szDisk, &sectors);
    uint64_t ext = 0;
    if (rc != 1) {
        QLIBC_LOG(LOG_ERR, "failed to get disk size: %s, ret = %d", szDisk, rc);
    } else {
        const uint64_t reserved = ReservedSectors(version);
        // An unsigned subtraction would wrap on a disk smaller than the reserved area; 0 makes the
        // size check below fail instead.
        const uint64_t s = sectors > reserved ? sectors - reserved : 0;
        const uint64_t cylinders = s / 16065 * 16065;
        // For s = 100000, 6 whole cylinders are 96390 sectors, and rounding down to a multiple of
        // 32 leaves 96384.
        ext = cylinders & ~uint64_t{31};
        QLIBC_LOG(LOG_DEBUG, "disk %s, size: %llu, reserved: %llu, after cylin: %llu", szDisk,
                  static_cast<unsigned long long>(sectors),
                  static_cast<unsigned long long>(reserved),
                  static_cast<unsigned long long>(cylinders));
    }
    if (ext == 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get ext partition size [%s], size=%llu", szDisk,
                  static_cast<unsigned long long>(ext));
        return -1;
    }
    Command cmd = Sfdisk(
        {"-N3", "-E", "-uS", "-q", "-f", "-j" + Num(gap3), "-z" + Num(ext), "-tf", "-F", szDisk},
        ">/dev/null 2>&1");
    int err = Run(cmd);
    if (err != 0) QLIBC_LOG(LOG_ERR, "Failed to [%s], err=%d", cmd.Line().c_str(), err);
    return 0;
}

}  // namespace

int DRAVPartitionLogicalCreate(const char *szDisk, int *pVersion, int partNum, uint64_t size,
                               int type) {
    if (!drav::partition::IsDisk(szDisk) || pVersion == nullptr || partNum <= 4) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    QLIBC_LOG(LOG_DEBUG, "partition layout: %d", *pVersion);
    int index = PartitionLayoutIndexGet(*pVersion, QLIBCINFOSupportRaid() ? 1 : 0);
    if (index < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get partition layout: version=%d", *pVersion);
        return -1;
    }
    const uint64_t gap3 = kLayoutTable[index].gap3;
    int kind = 0;
    if (DRAVPartitionTableTypeGet(szDisk, &kind) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get partition layout of '%s'", szDisk);
        return -1;
    }
    // The partition the new start is measured from: the one before, except for number 5, which has
    // no logical predecessor.
    int ref = partNum - 1;
    if (partNum == 5) {
        (void)DRAVPartitionClean(szDisk, PARTITION_CLEAN_DATA);
        if (kind == PARTITION_TABLE_MBR && ExtendedCreate(szDisk, *pVersion, gap3) != 0) return -1;
        if (kind == PARTITION_TABLE_MBR) {
            // On MBR, partition 5 lies inside the extended partition 3, so only the start of that
            // one counts.
            ref = 3;
        } else if (kind == PARTITION_TABLE_GPT) {
            // GPT has no extended partition; the data area follows partition 2.
            ref = 2;
        } else {
            QLIBC_LOG(LOG_ERR, "bad partition type: %d", kind);
            return -1;
        }
    }
    unsigned long long refStart = 0;
    int refType = 0;
    long long refSize = RCPartitionConfigs(ref, szDisk, &refStart, &refType);
    if (refSize < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to RCPartitionConfigs: %d", ref);
        return -1;
    }
    // The first logical partition begins 16096 sectors into the extended one.
    uint64_t start = refStart + 16096;
    // With partition 5 at 1000000 and 2000000 sectors long, partition 6 starts at 1000000 + 16096
    // + 2000000 = 3016096. Number 5 on MBR gets no size added, as it lies within its reference.
    if (partNum == 5 && kind == PARTITION_TABLE_GPT)
        start += gap3 + static_cast<uint64_t>(refSize);
    else if (partNum > 5)
        start += static_cast<uint64_t>(refSize);
    uint64_t haSize = DRAVHAIsRunning() ? DRAVHALibGetPartitionSize(szDisk, 2) : 0;
    // A size required by HA overrides the caller's; when both are 0, "-1" asks for the rest of the
    // room.
    std::string sizeText = haSize != 0 ? Num(haSize) : size != 0 ? Num(size) : "-1";
    Command cmd = Sfdisk({"-N" + std::to_string(partNum), "-uS", "-q", "-f", "-o" + Num(start),
                          "-z" + sizeText, "-t" + Hex(type), "-F", szDisk},
                         ">>/var/log/partition 2>&1");
    QLIBC_LOG(LOG_DEBUG, "%s", cmd.Line().c_str());
    int err = Run(cmd, Output::kAppend, "/var/log/partition");
    // A failed command is run once more before the failure counts.
    if (err != 0) err = Run(cmd, Output::kAppend, "/var/log/partition");
    if (err != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to [%s], err=%d", cmd.Line().c_str(), err);
        return -1;
    }
    return 0;
}
