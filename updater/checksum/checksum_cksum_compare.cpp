#include <cstdio>
#include <string>

#include "updater/checksum/checksum.h"
#include "updater/checksum/checksum_internal.h"

int DRAVChecksumCksumCompare(const char *szCrc, const char *szSize) {
    FILE *f = fopen(DRAV_CHECKSUM_WORK_FILE, "re");
    if (f == nullptr) return DRAV_CKSUM_E_OPEN;
    char line[512];
    bool got = fgets(line, sizeof(line), f) != nullptr;
    fclose(f);
    if (!got) return DRAV_CKSUM_E_MISMATCH;
    checksum::Fields fields(line);
    std::string crc, size;
    if (!fields.Next(&crc, sizeof(line)) || !fields.Next(&size, sizeof(line)))
        return DRAV_CKSUM_E_MISMATCH;
    return crc == szCrc && size == szSize ? 0 : DRAV_CKSUM_E_MISMATCH;
}
