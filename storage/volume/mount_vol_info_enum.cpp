/*
 * Builds a list with one node for each volume space, filled from the space record and from the
 * file system mounted at its reference path. The list is sorted before it is returned, and the
 * caller frees it with DRAVVolInfoListFree. If one node cannot be made, the whole enumeration
 * gives null instead of a partial list.
 */
#include <cstdlib>

#include "core/cxx/fixed.h"
#include "storage/storage_internal.h"

namespace {

// The node of one volume space, or NULL.
DRAVVOLINFOLIST *NodeOf(const SPACE_INFO &space) {
    auto *node = static_cast<DRAVVOLINFOLIST *>(calloc(1, sizeof(DRAVVOLINFOLIST)));
    if (node == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to calloc, errno=%m");
        return nullptr;
    }
    DRAV_VOLUME_ID id;
    if (DRAVVolumeTypeGet(space.szReference, &id) != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to parse volume path: %s", space.szReference);
        free(node);
        return nullptr;
    }
    node->number = id.number;
    node->kind = id.kind;
    node->container = static_cast<int>(space.containerKind);
    const char *device = space.szVSpaceDev[0] != '\0' ? space.szVSpaceDev : space.szPath;
    qlibc::CopyCut(node->path, space.szReference);
    qlibc::CopyCut(node->device, device);
    FS_INFO *fs = nullptr;
    // A failed lookup and an unmounted volume are treated alike: the volume stays in the list,
    // marked as not mounted.
    if (FSInfoGet(space.szReference, &fs) >= 0 && fs != nullptr) {
        node->mounted = 1;
        node->freeBytes = fs->ullAvail;
        node->totalBytes = fs->ullTotal;
        node->fsId = fs->fsId;
        // A read-write mount is not enough; the space itself must also be available.
        node->writable = !DRAVSpaceIsUnavailable(&space) && fs->mode == DRAV_FS_MODE_RW ? 1 : 0;
        FSInfoFree(fs);
    } else {
        // calloc already left mounted, writable and the sizes at 0, so only the file-system id
        // needs a value that means none.
        node->fsId = -1;
    }
    return node;
}

}  // namespace

DRAVVOLINFOLIST *DRAVMountVolInfoEnum(int fFirstOnly) {
    SPACE_INFO *spaces = nullptr;
    if (DRAVSpaceInfoEnumByType(DRAV_SPACE_TYPE_VOLUME, &spaces) < 0) {
        QLIBC_LOG(LOG_ERR, "failed to enum volume info");
        return nullptr;
    }
    DRAVVOLINFOLIST *list = nullptr;
    for (const SPACE_INFO *s = spaces; s != nullptr; s = s->pNext) {
        DRAVVOLINFOLIST *node = NodeOf(*s);
        if (node == nullptr) {
            DRAVVolInfoListFree(list);
            DRAVSpaceInfoListFree(spaces);
            return nullptr;
        }
        node->next = list;
        list = node;
        // This stops before the sort, so the one node is the first space enumerated, not the first
        // in sorted order.
        if (fFirstOnly) break;
    }
    DRAVSpaceInfoListFree(spaces);
    return DRAVVolInfoListSort(list);
}
