#include <cstdlib>
#include <cstring>

#include "storage/space/space_internal.h"

namespace drav::space {
namespace {

// Build steps in which a volume's cache is being set up.
bool SetsUpCache(int step) {
    return step == 3 || step == 18;
}

// Build steps in which a space not yet in the map is listed on its own.
bool StandsAlone(int step) {
    return step == 1 || step == 2 || step == 15 || step == 17;
}

// A build record (a) and another record (b) stand for the same space.
bool SameSpace(const SPACE_INFO *a, const SPACE_INFO *b) {
    switch (a->type) {
        case DRAV_SPACE_TYPE_POOL:
        case DRAV_SPACE_TYPE_SSD_CACHE:
        case DRAV_SPACE_TYPE_UNUSED:
            return strcmp(a->szPath, b->szPath) == 0;
        case DRAV_SPACE_TYPE_VOLUME:
        case DRAV_SPACE_TYPE_ISCSI_LUN:
            return strcmp(a->szReference, b->szReference) == 0;
        default:
            return false;
    }
}

// A volume whose cache is being set up shows it on the cache too.
void CacheStatusTake(SPACE_INFO *pResult) {
    for (SPACE_INFO *v = pResult; v != nullptr; v = v->pNext) {
        if ((v->type != DRAV_SPACE_TYPE_VOLUME && v->type != DRAV_SPACE_TYPE_ISCSI_LUN) ||
            !SetsUpCache(v->buildStep))
            continue;
        char *uuid = DRAVSpaceUUIDGet(v);
        if (uuid == nullptr) continue;
        for (SPACE_INFO *c = pResult; c != nullptr; c = c->pNext) {
            if (c->type == DRAV_SPACE_TYPE_SSD_CACHE && strcmp(c->szReference, uuid) == 0) {
                StatusBlockTake(c, v);
                break;
            }
        }
        free(uuid);
    }
}

}  // namespace

void SpaceBuildRecordsMerge(SPACE_INFO *pBuilds, SPACE_INFO **ppResult) {
    for (SPACE_INFO *b = pBuilds; b != nullptr; b = b->pNext)
        for (SPACE_INFO *m = *ppResult; m != nullptr; m = m->pNext)
            // A volume's build file names no identity path on models without
            // RAID groups: an empty path is no device of anything.
            if ((m->type == DRAV_SPACE_TYPE_POOL && SameSpace(b, m)) ||
                (b->szPath[0] != '\0' && strcmp(m->szDevPath, b->szPath) == 0))
                StatusBlockTake(m, b);
    for (SPACE_INFO *b = pBuilds; b != nullptr; b = b->pNext)
        for (SPACE_INFO *m = *ppResult; m != nullptr; m = m->pNext)
            if (m->type != DRAV_SPACE_TYPE_POOL && SameSpace(b, m)) StatusBlockTake(m, b);
    CacheStatusTake(*ppResult);
    SPACE_INFO **tail = ppResult;
    while (*tail != nullptr) tail = &(*tail)->pNext;
    for (SPACE_INFO **pb = &pBuilds; *pb != nullptr;) {
        SPACE_INFO *b = *pb;
        bool known = false;
        for (SPACE_INFO *m = *ppResult; m != nullptr && !known; m = m->pNext)
            known = SameSpace(b, m);
        if (known || !StandsAlone(b->buildStep)) {
            pb = &b->pNext;
            continue;
        }
        *pb = b->pNext;
        SpaceListAppend(&tail, b);
    }
    DRAVSpaceInfoListFree(pBuilds);
}

}  // namespace drav::space
