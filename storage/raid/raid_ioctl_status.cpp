/*
 * Asks the driver for the condition of an open array and translates its number into a
 * DRAV_RAID_STATUS value. *pStatus is written only on success.
 */
#include "core/platform/md_request.h"
#include "storage/raid/raid_internal.h"

int DRAVRaidIoctlStatus(int fd, int *pStatus) {
    if (!QLIBC_CHECK_ARG(pStatus != nullptr, "((void *)0) != pStatus")) return -1;
    // Starts outside the known answers, so if the request leaves it unset the default case below
    // refuses it.
    int answer = -1;
    if (qlibc::platform::MdRequest().getArrayStatus(fd, &answer) != 0) {
        drav::raid::RequestFailed("Failed to ioctl for raid status");
        return -1;
    }
    switch (answer) {
        case 0:
            *pStatus = DRAV_RAID_STATUS_NORMAL;
            return 0;
        case 1:
            *pStatus = DRAV_RAID_STATUS_DEGRADED;
            return 0;
        case 2:
            *pStatus = DRAV_RAID_STATUS_CRASHED;
            return 0;
        default:
            QLIBC_LOG(LOG_DEBUG, "unknown raid status, status=%d", answer);
            return QLIBC_FAIL(drav::storage::kErrRequest);
    }
}
