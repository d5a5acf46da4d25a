/*
 * Copies a disk or partition name and cuts its number off: sas12p3 becomes sas12 on SAS models,
 * sda10 becomes sda elsewhere.
 */
#include <cctype>
#include <cstring>

#include "disk/disk/disk_internal.h"

int DRAVDiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath) {
    if (szPartPath == nullptr || szDiskPath == nullptr || cbDiskPath <= 0) {
        QLIBC_LOG(LOG_DEBUG, "Bad parameters");
        return -1;
    }
    // Room for the whole name and its terminating NUL.
    size_t len = strlen(szPartPath);
    if (static_cast<size_t>(cbDiskPath) <= len) {
        QLIBC_LOG(LOG_ERR,
                  "buffer size of szDiskPath should be longer than string length of szPartPath");
        return -1;
    }
    memcpy(szDiskPath, szPartPath, len + 1);
    if (QLIBCINFOSupportSas()) {
        char *p = strrchr(szDiskPath, 'p');
        // Without a digit behind the last 'p' the name is taken as a whole disk and kept.
        if (p != nullptr && isdigit(static_cast<unsigned char>(p[1]))) *p = '\0';
    } else {
        // Without a digit strcspn gives the full length, and the write lands on the NUL.
        szDiskPath[strcspn(szDiskPath, "0123456789")] = '\0';
    }
    return 0;
}
