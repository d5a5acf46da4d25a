/*
 * Refuses a null or empty directory, then verifies without requiring a summary.
 */
#include "updater/checksum/checksum.h"

int DRAVChecksumVerify(const char *szDir) {
    if (szDir == nullptr || szDir[0] == '\0') return DRAV_CKSUM_E_NODIR;
    return DRAVChecksumVerifyEx(szDir, 0);
}
