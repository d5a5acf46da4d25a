/*
 * Assembles an array from a description of it, by turning its disk chain into the name list that
 * DRAVRaidAssemble takes. Force is left off, and an array without disks gives an empty list, which
 * that call refuses.
 */
#include "storage/raid/raid_internal.h"

int DRAVRaidAssembleByInfo(const RAID_INFO *pInfo) {
    if (pInfo == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // Owns the list until the function returns; the request below only borrows it.
    qlibc::SzListPtr members(QLIBCSzListAlloc(64));
    if (!members) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate, errno=0x%X", QLIBCErrGet());
        return -1;
    }
    for (const RAID_DISK *d = pInfo->disks; d != nullptr; d = d->next) {
        if (QLIBCSzListPush(qlibc::InOut(members), d->path) < 0) {
            QLIBC_LOG(LOG_ERR, "Failed to allocate, errno=0x%X", QLIBCErrGet());
            return -1;
        }
    }
    // An empty field is no UUID: "-u" with nothing after it would take the next word.
    RAID_ASSEMBLE_SPEC req = {pInfo->path, pInfo->uuid[0] != '\0' ? pInfo->uuid : nullptr, 0,
                              members.get()};
    if (DRAVRaidAssemble(&req) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to assemble %s", pInfo->path);
        return -1;
    }
    return 0;
}
