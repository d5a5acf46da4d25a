/*
 * Recognises a device by the nine-byte signature at offset 52 of its sector 128; a failed read
 * also gives 0.
 */
#include "drav_disk.h"
#include "storage/storage_internal.h"

int DRAVFSIsDravRs2Fs(const char *szDevPath) {
    if (szDevPath == nullptr) return 0;
    unsigned char sector[512];
    if (DRAVReadOneSectorFromDev(szDevPath, 128, sector) != 0) return 0;
    return memcmp(sector + 52, "DrAvRs2Fs", 9) == 0 ? 1 : 0;
}
