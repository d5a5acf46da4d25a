/*
 * Tells whether a list of disks is internal, in a single expansion unit or mixed, by counting the
 * container bits of each parsed path and comparing every unit disk with the first one found.
 */
#include "storage/space/space_internal.h"

int DRAVSpaceDiskListContainerType(const QLIBSZLIST *pDisks, SPACE_CONTAINER_TYPE *pOut) {
    if (pDisks == nullptr || pOut == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    int internal = 0, ebox = 0;
    bool severalUnits = false;
    DISK_ID first = {};
    for (int i = 0; i < pDisks->nItem; ++i) {
        const char *path = QLIBCSzListGet(pDisks, i);
        DISK_ID id;
        if (DRAVDiskPathParse(path, &id) != 0) {
            QLIBC_LOG(LOG_ERR, "Bad disk path: %s", path);
            // An unparsable path is left out of both counts and does not fail the call.
            continue;
        }
        if (id.cnr & DISK_CNR_INTERNAL) ++internal;
        if ((id.cnr & DISK_CNR_EUNIT) == 0) continue;
        // A unit is told apart by its eSATA port, or on SAS models by its enclosure.
        if (ebox++ == 0)
            first = id;
        else if (id.port != first.port || id.enclosureId != first.enclosureId)
            severalUnits = true;
    }
    pOut->internalCount = internal;
    pOut->eboxCount = ebox;
    // Two disks in one unit give EUNIT; adding an internal disk, or one from a second unit, gives
    // MIXED.
    if (ebox > 0 && (internal > 0 || severalUnits)) {
        pOut->kind = DRAV_SPACE_CONTAINER_MIXED;
    } else if (internal > 0) {
        pOut->kind = DRAV_SPACE_CONTAINER_INTERNAL;
    } else if (ebox > 0) {
        pOut->kind = DRAV_SPACE_CONTAINER_EUNIT;
    } else {
        QLIBC_LOG(LOG_DEBUG, "Impossible!! internal/ebox disk Count are both 0");
        // Both counts have been written as 0 by now, but the kind is left unset.
        return -1;
    }
    return 0;
}
