/*
 * Deletes an array's data-scrubbing marker file; a marker that is absent or cannot be deleted
 * still counts as success.
 */
#include "core/qlibc.h"
#include "storage/raid/raid_internal.h"

int DRAVRaidRemoveDataScrubbing(const char *szPath) {
    if (szPath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    char marker[4095];
    if (DRAVRaidGenDataScrubbingFilePath(szPath, marker, sizeof(marker)) != 0) return -1;
    if (QLIBCFileIsRegular(marker) > 0) (void)QLIBCFileRemove(marker);
    return 0;
}
