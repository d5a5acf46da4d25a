/*
 * Asks the md driver how far an array's resync has got and sorts the answer into idle, pending or
 * running.
 */
#include <cstring>

#include "core/platform/md_request.h"
#include "storage/raid/raid_internal.h"

int DRAVRaidRebuildStatusGet(int fd, RAID_SYNC_STATUS *pStatus) {
    if (!QLIBC_CHECK_ARG(fd >= 0, "0 <= fd") ||
        !QLIBC_CHECK_ARG(pStatus != nullptr, "((void *)0) != pStatus"))
        return -1;
    memset(pStatus, 0, sizeof(*pStatus));
    uint64_t answer[3] = {0, 0, 0};
    if (qlibc::platform::MdRequest().getSyncStatus(fd, answer) != 0) {
        drav::raid::RequestFailed("Failed to ioctl for sync status");
        return -1;
    }
    // A zero first word means no resync, and the record stays zeroed.
    if (answer[0] == 0) return 0;
    pStatus->done = answer[1];
    pStatus->total = answer[2];
    // An answer of {1, 0, 500} is pending, {1, 20, 500} is running.
    pStatus->state = answer[1] != 0 ? DRAV_RAID_SYNC_RUNNING : DRAV_RAID_SYNC_PENDING;
    return 0;
}
