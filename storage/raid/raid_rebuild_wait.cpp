/*
 * Polls one array until its resync is over, then tests the final status against an optional mask.
 * There is no overall time limit, so the caller is blocked for as long as the resync runs.
 */
#include "core/platform/machine.h"
#include "storage/raid/raid_internal.h"

namespace {

constexpr unsigned kPollSeconds = 30;
constexpr int kRetries = 5;
// At 30 seconds a poll, this gives a lagging status about three minutes.
constexpr int kSettlePolls = 6;

}  // namespace

int DRAVRaidRebuildWait(const char *szPath, int statusMask) {
    if (szPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    int retry = 0, settle = 0, status = 0;
    // The wait is the loop's step, so the first query runs at once and every continue sleeps
    // before the next.
    for (;; (void)qlibc::platform::Machine().wait(-1, kPollSeconds)) {
        RAID_INFO *raw = nullptr;
        int rc = DRAVRaidInfoGet(szPath, &raw);
        drav::RaidInfoPtr info(raw);
        if (rc <= 0) {
            // The count is never reset: five failed queries are forgiven over the whole wait, and
            // the sixth ends it.
            if (retry++ < kRetries) continue;
            QLIBC_LOG(LOG_ERR, "Failed to get %s info, error=[0x%X], return=%d, retry=%d", szPath,
                      QLIBCErrGet(), rc, retry - 1);
            return -1;
        }
        status = info->status;
        if (info->resync.state != DRAV_RAID_SYNC_NONE) continue;
        // Every slot is active again: the status may lag behind for a while.
        if (info->raidDisks - info->spareDisks == info->activeDisks &&
            status == DRAV_RAID_STATUS_DEGRADED && settle++ < kSettlePolls)
            continue;
        break;
    }
    // A zero mask accepts whatever status was reached; otherwise one shared bit is enough.
    if (statusMask != 0 && (status & statusMask) == 0) {
        QLIBC_LOG(LOG_DEBUG, "%s build error, status is %d, rebuilding: %d", szPath, status, 0);
        return -1;
    }
    return 0;
}
