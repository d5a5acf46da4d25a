/*
 * Fetches the driver's description of an open array. A failure goes through RequestFailed, which
 * lets callers tell kErrNoArray from other errors.
 */
#include "core/platform/md_request.h"
#include "storage/raid/raid_internal.h"

int DRAVRaidIoctlInfo(int fd, mdu_array_info_t *pArrayInfo) {
    if (!QLIBC_CHECK_ARG(pArrayInfo != nullptr, "((void *)0) != pArrayInfo")) return -1;
    if (qlibc::platform::MdRequest().getArrayInfo(fd, pArrayInfo) != 0) {
        drav::raid::RequestFailed("Failed to ioctl for raid status");
        return -1;
    }
    return 0;
}
