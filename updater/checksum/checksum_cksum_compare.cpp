/*
 * Compares the crc and size left in the work file with those of a checksum line. They are compared
 * as text, so 007 does not match 7; a missing work file is an open error, not a mismatch.
 */
#include <cstdio>
#include <string>

#include "core/cxx/small_file.h"
#include "updater/checksum/checksum.h"
#include "updater/checksum/checksum_internal.h"

int DRAVChecksumCksumCompare(const char *szCrc, const char *szSize) {
    constexpr size_t kMax = 511;
    std::string line;
    const qlibc::FirstLineIs read = qlibc::FirstLine(DRAV_CHECKSUM_WORK_FILE, &line, kMax);
    if (read == qlibc::FirstLineIs::kNoFile) return DRAV_CKSUM_E_OPEN;
    if (read != qlibc::FirstLineIs::kRead) return DRAV_CKSUM_E_MISMATCH;
    checksum::Fields fields(line.c_str());
    std::string crc, size;
    if (!fields.Next(&crc, kMax + 1) || !fields.Next(&size, kMax + 1)) return DRAV_CKSUM_E_MISMATCH;
    return crc == szCrc && size == szSize ? 0 : DRAV_CKSUM_E_MISMATCH;
}
