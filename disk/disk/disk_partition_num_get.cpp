#include <cstdio>
#include <cstring>

#include "disk/disk/disk_internal.h"

int DRAVDiskPartitionNumGet(const char *szPath, char *szDiskPath, int cbDiskPath) {
    if (szPath == nullptr || szDiskPath == nullptr || cbDiskPath <= 0)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    // SAS names put a 'p' before the number (sas12p3); SATA names end in it
    // behind the first digit 1 to 9 (sda10; md0 is a whole name).
    char format[32];
    snprintf(format, sizeof(format), QLIBCINFOSupportSas() ? "%%%d[^p]p%%d" : "%%%d[^1-9]%%d",
             cbDiskPath - 1);
    memset(szDiskPath, 0, static_cast<size_t>(cbDiskPath));
    int number = -1;
    // No room for a character: a scan width of 0 is not a width.
    if (cbDiskPath == 1) return -1;
    if (sscanf(szPath, format, szDiskPath, &number) == EOF) return -1;
    if (strcmp(szDiskPath, szPath) == 0) return 0;
    return number >= 0 ? number : -1;
}
