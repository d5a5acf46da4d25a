/*
 * Fetches the size of an open array as a 64-bit number, with failures recorded by RequestFailed.
 */
#include "core/platform/md_request.h"
#include "storage/raid/raid_internal.h"

int DRAVRaidIoctlSize(int fd, uint64_t *pSize) {
    if (!QLIBC_CHECK_ARG(pSize != nullptr, "((void *)0) != pSize")) return -1;
    if (qlibc::platform::MdRequest().getSize64(fd, pSize) != 0) {
        drav::raid::RequestFailed("Failed to ioctl for raid status");
        return -1;
    }
    return 0;
}
