/*
 * Answers whether the volume holding a path is mounted writable, by cutting the path to its volume
 * root and looking that mount up. 0 stands for read-only and for every failure; the recorded error
 * tells more.
 */
#include "storage/storage_internal.h"

int DRAVVolumeIsWritable(const char *szPath) {
    using namespace drav::storage;
    if (szPath == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    DRAV_VOLUME_PATH vol;
    if (DRAVVolumePathParse(szPath, &vol) != 0) {
        QLIBC_ERR(kErrBadDir);
        QLIBC_LOG(LOG_ERR, "Fail to parse volume path from [%s]", szPath);
        return 0;
    }
    DRAVVOLINFOLIST node = {};
    if (DRAVMountVolInfoGet(vol.szVolPath, &node) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to get mount volume info of path [%s]. " QLIBC_ERR_STATE_FMT,
                  szPath, QLIBC_ERR_STATE_ARGS);
        return 0;
    }
    return node.writable ? 1 : 0;
}
