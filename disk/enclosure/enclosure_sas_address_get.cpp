#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "disk/enclosure/enclosure_internal.h"

int DRAVEnclosureSASAddressGet(const char *szPath, uint64_t *pullAddr) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(pullAddr != nullptr, "((void *)0) != pullAddr"))
        return -1;
    FILE *f = fopen(szPath, "re");
    if (f == nullptr) {
        QLIBC_LOG(LOG_ERR, "Open %s failed. ", szPath);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    char line[128];
    if (fgets(line, sizeof(line), f) == nullptr) line[0] = '\0';
    fclose(f);
    line[strcspn(line, "\r\n")] = '\0';
    if (line[0] == '\0') {
        QLIBC_LOG(LOG_ERR, "%s have no address. ", szPath);
        return QLIBC_FAIL(QLIBC_E_READ);
    }
    // The text behind the "0x"; a line shorter than that has nothing behind it.
    const char *hex = strlen(line) >= 2 ? line + 2 : "";
    *pullAddr = strtoull(hex, nullptr, 16);
    return 0;
}
