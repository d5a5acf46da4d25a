#include <cstdio>

#include "disk/ddstatus/dd_status_internal.h"
#include "drav_disk.h"

int DRAVDiskDDStatusGet(const char *szDisk, uint64_t *pDoneMiB, uint64_t *pTotalMiB) {
    if (szDisk == nullptr || pDoneMiB == nullptr || pTotalMiB == nullptr) return -1;
    std::string path;
    if (!drav::disk::DiskDDStatusFileFind(szDisk, &path, nullptr)) return 0;
    FILE *f = fopen(path.c_str(), "re");
    if (f == nullptr) return 0;
    unsigned long long done = 0, total = 0;
    int n = fscanf(f, "%llu/%llu", &done, &total);
    fclose(f);
    if (n != 2) return -1;
    *pDoneMiB = done >> 20;
    *pTotalMiB = total >> 20;
    return 0;
}
