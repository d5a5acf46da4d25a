/*
 * Reads the array_state attribute of an md array and returns 1 when it begins with "clean", 0 for
 * other text and a failure code when it cannot be read.
 */
#include <cstdio>
#include <cstring>

#include <string>

#include "core/cxx/small_file.h"
#include "storage/raid/raid_internal.h"

int DRAVRaidCheckActive(const char *szPath) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath")) return -1;
    int number = 0;
    if (!drav::raid::CheckArrayPath(LOG_ERR, szPath, &number)) return -1;
    char file[64];
    snprintf(file, sizeof(file), "/sys/block/md%d/md/array_state", number);
    std::string line;
    const qlibc::FirstLineIs read = qlibc::FirstLine(file, &line, 63);
    // A missing file is reported with QLIBC_E_OPEN; a first line that cannot be read gives just
    // -1.
    if (read == qlibc::FirstLineIs::kNoFile) {
        QLIBC_LOG(LOG_ERR, "Failed to open %s, errno=%m", file);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    if (read != qlibc::FirstLineIs::kRead) {
        QLIBC_LOG(LOG_ERR, "Fail to get result from [%s]", file);
        return -1;
    }
    return line.starts_with("clean") ? 1 : 0;
}
