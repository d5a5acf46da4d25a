/*
 * Tells from a disk's first sector whether it has no partition table, an MBR or a GPT. On failure
 * *pKind keeps its old value.
 */
#include "disk/partition/partition_internal.h"

int DRAVPartitionTableTypeGet(const char *szDisk, int *pKind) {
    if (szDisk == nullptr || pKind == nullptr) {
        QLIBC_LOG(LOG_ERR, "DRAVReadOneSectorF");
        return -1;
    }
    unsigned char sector[512];
    if (DRAVReadOneSectorFromDev(szDisk, 0, sector) != 0) {
        QLIBC_LOG(LOG_ERR, "DRAVReadOneSectorFromDev failed. szDevPath=[%s], errno=[0x%04X]",
                  szDisk, QLIBCErrGet());
        return -1;
    }
    int kind = PARTITION_TABLE_NONE;
    if (sector[510] == 0x55 && sector[511] == 0xAA) {
        // The signature alone means MBR. The type bytes of the four entries, at 450, 466, 482 and
        // 498, can then raise that to GPT.
        kind = PARTITION_TABLE_MBR;
        // A protective entry marks a GPT disk.
        for (int i = 0; i < 4; ++i)
            if (sector[450 + 16 * i] == 0xEE) kind = PARTITION_TABLE_GPT;
    }
    *pKind = kind;
    QLIBC_LOG(LOG_ERR, "pTable %d", kind);
    return 0;
}
