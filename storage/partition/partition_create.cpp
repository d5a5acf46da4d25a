/*
 * Partitions a disk with sfdisk, creating either the two system partitions or the data partition
 * 3, according to flags. Offsets and sizes come from one row of the layout table, picked by layout
 * version and RAID support, so both parts of a disk need the same version to fit together. Each
 * step has to succeed before the next one runs.
 */
#include "disk/partition/partition_internal.h"
#include "drav_storage.h"
#include "drav_ha.h"

namespace {

using namespace drav::partition;

// The data partition 3: the size the HA pair requires, else the rest of the disk.
Command DataPartition(const char *szDisk, const PARTITION_LAYOUT &row, int type) {
    // A size of 0, also used when HA is not running, means no requirement and leads to the command
    // that takes the rest.
    uint64_t haSize = DRAVHAIsRunning() ? DRAVHALibGetPartitionSize(szDisk, 3) : 0;
    if (haSize != 0)
        return Sfdisk({"-N3", "-uS", "-q", "-f", "-j" + Num(row.gap3), "-z" + Num(haSize),
                       "-t" + Hex(type), "-F", szDisk},
                      ">/dev/null 2>&1");
    return Sfdisk({"-N3", DRAVDiskSCSIProtocolGet(szDisk) == 2 ? "-A" : "", "-uS", "-q", "-f",
                   "-j" + Num(row.gap3), "-z-1", "-t" + Hex(type), "-F", szDisk},
                  ">/dev/null 2>&1");
}

}  // namespace

int DRAVPartitionCreate(const char *szDisk, int flags, int *pVersion) {
    if (!drav::partition::IsDisk(szDisk)) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    int version = 0;
    if (pVersion != nullptr) {
        // The caller's version is taken as it is and not written back; without one, the version is
        // detected from the disks present.
        version = *pVersion;
    } else if (DRAVPartitionLayoutVersionGet(&version) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get partition version");
        return -1;
    }
    const bool raid = QLIBCINFOSupportRaid() != 0;
    int index = PartitionLayoutIndexGet(version, raid ? 1 : 0);
    if (index < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get partition layout: version=%d", version);
        return -1;
    }
    const PARTITION_LAYOUT &row = kLayoutTable[index];
    // RAID models give all three partitions the same type; on the others partition 2 differs from
    // 1 and 3.
    const int type1 = raid ? 0xFD : 0x83, type2 = raid ? 0xFD : 0x82, type3 = raid ? 0xFD : 0x83;
    // Keeps the final command of either branch, so that the shared check at the end can name it in
    // the log.
    Command last;
    int err = 0;
    // The data flag is asked first: both flags create partition 3 only.
    if (flags & PARTITION_CREATE_DATA) {
        last = DataPartition(szDisk, row, type3);
        err = Run(last);
    } else if (flags & PARTITION_CREATE_SYSTEM) {
        // The table comes first, since partitions 1 and 2 are entries in it.
        if (DRAVPartitionTableAdd(szDisk) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to partition disk %s, err=%d", szDisk, 255);
            return -1;
        }
        Command first = Sfdisk({"-N1", "-uS", "-q", "-f", "-j" + Num(row.part[0].start),
                                "-z" + Num(row.size1), "-t" + Hex(type1), "-F", szDisk},
                               "> /dev/null 2>&1");
        err = Run(first);
        if (err != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to partition disk %s, err=%d", szDisk, err);
            return -1;
        }
        last = Sfdisk({"-N2", "-uS", "-q", "-f", "-j0", "-z" + Num(row.size2), "-t" + Hex(type2),
                       "-F", szDisk},
                      "> /dev/null 2>&1");
        err = Run(last);
    } else {
        return -1;
    }
    if (err != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to [%s], err=%d", last.Line().c_str(), err);
        return -1;
    }
    return 0;
}
