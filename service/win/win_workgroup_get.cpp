/*
 * Reads the workgroup name from smb.conf into a buffer that is cleared first.
 */
#include <cstring>

#include "service/win/win_internal.h"

int DRAVWinWorkgroupGet(char *szWorkgroup, int cbWorkgroup) {
    if (!QLIBC_CHECK_ARG(nullptr != szWorkgroup, "((void *)0) != szWorkgroup") ||
        !QLIBC_CHECK_ARG(0 < cbWorkgroup, "0 < cbWorkgroup"))
        return -1;
    memset(szWorkgroup, 0, static_cast<size_t>(cbWorkgroup));
    // Only a negative result is a failure; 0 still returns success.
    if (QLIBCFileGetKeyValue(drav::win::kSmbConf, "workgroup", szWorkgroup, cbWorkgroup, 0) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get workgroup information.");
        return -1;
    }
    return 0;
}
