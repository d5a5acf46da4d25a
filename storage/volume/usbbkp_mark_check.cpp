#include <cstring>

#include "drav_disk.h"
#include "drav_storage.h"

int DRAVUSBBkpMarkCheck(const char *szDevPath, unsigned char *pBuf) {
    if (szDevPath == nullptr || pBuf == nullptr) return -1;
    // The sector just before the backup partition, which starts at 16065.
    if (DRAVReadOneSectorFromDev(szDevPath, 16064, pBuf) != 0) return -1;
    return strncmp(reinterpret_cast<const char *>(pBuf), "U6S5B4B3K2P1M0G", 16) == 0 ? 0 : -1;
}
