#include <cstdio>
#include <string>

#include "storage/storage_internal.h"

int DRAVFSMkfsStatusGet(const char *szDevPath, uint64_t *pDone, uint64_t *pTotal) {
    if (szDevPath == nullptr || pDone == nullptr || pTotal == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    char name[256];
    (void)DRAVFSProgressDevNameGet(szDevPath, name, sizeof(name));
    std::string file = std::string("/tmp/mkfs.progress.") + name;
    FILE *f = fopen(file.c_str(), "re");
    if (f == nullptr) {
        QLIBC_ERR(errno == ENOENT ? QLIBC_E_NOENT : QLIBC_E_OPEN);
        QLIBC_LOG(LOG_DEBUG, "Failed to open file: %s , errno : %m", file.c_str());
        return -1;
    }
    char line[64] = "";
    if (fgets(line, sizeof(line), f) == nullptr) line[0] = '\0';
    fclose(f);
    unsigned long done, total;
    if (sscanf(line, "%lu/%lu", &done, &total) != 2) {
        QLIBC_ERR(QLIBC_E_SYSCALL);
        QLIBC_LOG(LOG_ERR, "Failed to sscanf '%s' from file: %s , errno : %m", line, file.c_str());
        return -1;
    }
    *pDone = done;
    *pTotal = total;
    return 0;
}
