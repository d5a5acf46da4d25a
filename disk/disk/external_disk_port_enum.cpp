/*
 * Adds the names of all disks of one port type to a list the caller has already allocated, then
 * sorts it. Finding no disk is a success that leaves the list untouched.
 */
#include "disk/disk/disk_internal.h"

int DRAVExternalDiskPortEnum(DISK_PORT_TYPE type, QLIBSZLIST **ppList) {
    if (type == DISK_PORT_NONE || ppList == nullptr || *ppList == nullptr) {
        QLIBC_LOG(LOG_ERR, "device name list can not be NULL");
        return -1;
    }
    char pattern[128];
    switch (drav::disk::PortGlobGet(type, false, pattern, sizeof(pattern))) {
        case drav::disk::PortGlob::kFail:
            return -1;
        case drav::disk::PortGlob::kNone:
            return 0;
        case drav::disk::PortGlob::kPattern:
            break;
    }
    qlibc::Glob g;
    int found = drav::disk::PortGlobRun(&g, pattern);
    if (found <= 0) return found;
    for (size_t i = 0; i < g.Count(); ++i) {
        const char *name = drav::disk::PortGlobTake(g.Path(i), type);
        // Names pushed before a failure stay in the caller's list, unsorted.
        if (name != nullptr && QLIBCSzListPush(ppList, name) < 0) return -1;
    }
    (void)QLIBCSzListSort(*ppList, 1);
    return 0;
}
