/*
 * Tells whether an array runs at the path: 1 when the driver describes it, 0 when it reports none.
 * A path that cannot be opened gives -1, not 0.
 */
#include <cstring>

#include "storage/raid/raid_internal.h"

int DRAVRaidIsDetected(const char *szPath) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath")) return -1;
    qlibc::Fd fd(drav::raid::OpenArray(LOG_DEBUG, szPath));
    if (!fd.Ok()) return -1;
    mdu_array_info_t array;
    memset(&array, 0, sizeof(array));
    if (DRAVRaidIoctlInfo(fd.Get(), &array) == 0) return 1;
    if (QLIBCErrGet() == drav::storage::kErrNoArray) return 0;
    QLIBC_LOG(LOG_DEBUG, "Failed to ioctl %s, errno=0X%X", szPath, QLIBCErrGet());
    return -1;
}
