#include <cstdio>
#include <cstring>

#include "storage/raid/raid_internal.h"

int DRAVRaidCheckActive(const char *szPath) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath")) return -1;
    int number = 0;
    if (!drav::raid::CheckArrayPath(LOG_ERR, szPath, &number)) return -1;
    char file[64];
    snprintf(file, sizeof(file), "/sys/block/md%d/md/array_state", number);
    FILE *f = fopen(file, "re");
    if (f == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to open %s, errno=%m", file);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    char line[64];
    char *got = fgets(line, sizeof(line), f);
    fclose(f);
    if (got == nullptr) {
        QLIBC_LOG(LOG_ERR, "Fail to get result from [%s]", file);
        return -1;
    }
    return strncmp(line, "clean", 5) == 0 ? 1 : 0;
}
