/*
 * Adds up the resync progress of several arrays, opening them one by one and asking
 * DRAVRaidRebuildStatusGet for each.
 */
#include "storage/raid/raid_internal.h"

int DRAVRaidRebuildProgressCalculate(const QLIBSZLIST *pPaths, uint64_t *pDone, uint64_t *pTotal) {
    if (!QLIBC_CHECK_ARG(pPaths != nullptr, "((void *)0) != pPaths") ||
        !QLIBC_CHECK_ARG(pDone != nullptr, "((void *)0) != pDone") ||
        !QLIBC_CHECK_ARG(pTotal != nullptr, "((void *)0) != pTotal"))
        return -1;
    uint64_t done = 0, total = 0;
    for (int i = 0; i < pPaths->nItem; ++i) {
        const char *szPath = QLIBCSzListGet(pPaths, i);
        qlibc::Fd fd(drav::raid::OpenArray(LOG_ERR, szPath));
        if (!fd.Ok()) return -1;
        RAID_SYNC_STATUS status;
        if (DRAVRaidRebuildStatusGet(fd.Get(), &status) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to get rebuilding status for %s, errno=0X%X", szPath,
                      QLIBCErrGet());
            return -1;
        }
        // Running arrays count in both sums, pending ones in the total only: one at 30 of 100 and
        // one pending with 200 give 30 of 300. When no array is busy, or the list is empty, the
        // result is 0 of 0, so check the total before dividing by it.
        if (status.state == DRAV_RAID_SYNC_RUNNING) {
            done += status.done;
            total += status.total;
        } else if (status.state == DRAV_RAID_SYNC_PENDING) {
            total += status.total;
        }
    }
    // Sums of all arrays; nothing is handed back from a run that failed half-way.
    *pDone = done;
    *pTotal = total;
    return 0;
}
