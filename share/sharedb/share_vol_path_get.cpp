/*
 * Gives the path of the volume a share path lies on, as DRAVVolumePathParse finds it.
 */
#include <cstring>

#include "drav_storage.h"
#include "share/sharedb/sharedb_internal.h"

int DRAVShareVolPathGet(const char *szSharePath, char *szVolPath, int cbVolPath) {
    if (!QLIBC_CHECK_ARG(nullptr != szSharePath, "((void *)0) != szSharePath") ||
        !QLIBC_CHECK_ARG(nullptr != szVolPath, "((void *)0) != szVolPath") ||
        !QLIBC_CHECK_ARG(0 < cbVolPath, "0 < sizeVolPath"))
        return -1;
    DRAV_VOLUME_PATH vol;
    if (DRAVVolumePathParse(szSharePath, &vol) != 0) return QLIBC_FAIL(DRAV_E_SHARE_VOLPATH);
    size_t n = strlen(vol.szVolPath);
    // A volume path of 8 characters needs 9 bytes; a smaller buffer is refused and left untouched.
    if (n + 1 > static_cast<size_t>(cbVolPath)) return QLIBC_FAIL(QLIBC_E_BUFFER);
    memcpy(szVolPath, vol.szVolPath, n + 1);
    return 0;
}
