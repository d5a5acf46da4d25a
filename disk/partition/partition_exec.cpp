/*
 * Creates or deletes one partition by building an sfdisk command and running it, with the tool's
 * output kept in a file under /tmp named after the disk. Any failure returns -1.
 */
#include "disk/partition/partition_internal.h"

int DRAVPartitionExec(int op, const char *szDisk, const PARTITION_SPEC *pSpec) {
    using namespace drav::partition;
    if (!drav::partition::IsDisk(szDisk) || pSpec == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    const std::string name = DeviceName(szDisk);
    const std::string number = "-N" + std::to_string(pSpec->partNum);
    Command cmd;
    std::string file;
    if (op == PARTITION_EXEC_CREATE) {
        // Partition 1 is taken as the start of a new table, so the signature is written first.
        // Creating another number relies on a table that is already there.
        if (pSpec->partNum == 1 && DRAVPartitionTableAdd(szDisk) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to partition disk %s", szDisk);
            return -1;
        }
        file = "/tmp/partition." + name;
        // A size of 0 is passed as "-z-1". Partition 2 with gap 0, size 4194304 and type 0x82
        // gives "-N2 -uS -q -f -j0 -z4194304 -t82 -F" and the disk.
        cmd = Sfdisk({number, "-uS", "-q", "-f", "-j" + Num(pSpec->gap),
                      pSpec->size != 0 ? "-z" + Num(pSpec->size) : "-z-1", "-t" + Hex(pSpec->type),
                      "-F", szDisk},
                     ">" + file + " 2>&1");
    } else if (op == PARTITION_EXEC_DELETE) {
        file = "/tmp/partition_create." + name;
        cmd = Sfdisk({number, "-q", "-f", "--no-reread", "-o0", "-z0", "-t0", "-F", "-D", szDisk},
                     ">" + file + " 2>&1");
    } else {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // The redirection inside cmd is only text for the log; this file argument is what really
    // directs the output, so both must name the same file.
    int err = Run(cmd, Output::kReplace, file.c_str());
    if (err != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to [%s], err=%d", cmd.Line().c_str(), err);
        return -1;
    }
    return 0;
}
