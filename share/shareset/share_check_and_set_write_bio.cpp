/*
 * Turns the md write-bio switch off for the RAID 5 and RAID 6 arrays under the volume holding a
 * share. The share path leads to its volume, the volume to its space record, and that record's
 * RAID list is walked until its end or the first failed write.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "core/cxx/owners.h"
#include "drav/storage_owners.h"
#include "drav_space.h"
#include "share/shareset/shareset_internal.h"

namespace {

// The md driver's write-bio switch of the array turned off: what the line
// "/bin/echo 0 > /sys/block/md%d/md/writebio" does, without a shell.
bool WriteBioOff(int number, char *szFile, size_t cbFile) {
    (void)snprintf(szFile, cbFile, "/sys/block/md%d/md/writebio", number);
    qlibc::Fd fd(open(szFile, O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    return fd.Ok() && write(fd.Get(), "0\n", 2) == 2;
}

}  // namespace

int ShareCheckAndSetWriteBio(const char *szSharePath) {
    if (szSharePath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (QLIBCINFODefaultIsYes("support_usb_volume") == 1) return 0;
    char volume[128];
    if (DRAVShareVolPathGet(szSharePath, volume, sizeof(volume)) != 0) {
        QLIBC_LOG(LOG_ERR, "can't get volume path of share:[%s] ", szSharePath);
        return -1;
    }
    SPACE_FILTER filter = {};
    filter.szReference = volume;
    SPACE_INFO *pList = nullptr;
    int rc = DRAVSpaceInfoEnum(&filter, &pList);
    // Owned before rc is tested, so that a list handed back with an error is released too.
    drav::SpaceInfoListPtr spaces(pList);
    if (rc < 0 || !spaces) {
        QLIBC_LOG(LOG_ERR, "Failed to get space info of path[%s]", volume);
        return -1;
    }
    for (const RAID_LIST *raid = spaces->pRaidList; raid != nullptr; raid = raid->next) {
        // Other levels are passed over, so a volume without such an array succeeds with nothing
        // written.
        if (raid->info == nullptr ||
            (raid->info->level != DRAV_RAID_LEVEL_5 && raid->info->level != DRAV_RAID_LEVEL_6))
            continue;
        char file[64];
        // The path is formatted before the open, so the log can name it after any failure.
        if (!WriteBioOff(raid->info->number, file, sizeof(file))) {
            QLIBC_LOG(LOG_ERR, "Failed to modify [%s]", file);
            return -1;
        }
    }
    return 0;
}
