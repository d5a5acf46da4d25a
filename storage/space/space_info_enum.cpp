/*
 * Lists the spaces that pass a filter, both those in the map and those still being built. Matching
 * map records are collected first, the build records are merged into them, and the full filter
 * then drops what no longer fits. The caller receives the list and its count, possibly 0 with a
 * null list; on failure the result is negative and the caller's pointer is untouched.
 */
#include "drav_vspace.h"
#include "storage/space/space_internal.h"

using namespace drav::space;

int DRAVSpaceInfoEnum(const SPACE_FILTER *pFilter, SPACE_INFO **ppList) {
    if (pFilter == nullptr || ppList == nullptr || *ppList != nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // A copy, so that the path can be replaced by the one of the underlying space without changing
    // the caller's filter.
    SPACE_FILTER filter = *pFilter;
    char spacePath[128];
    if (filter.szPath != nullptr &&
        DRAVVirtualSpaceLayerSpacePathGet(filter.szPath, spacePath, sizeof(spacePath)) == 0)
        filter.szPath = spacePath;

    SPACE_INFO *map = nullptr;
    if (DRAVSpaceMapFileParse(kMapFile, &map) < 0) {
        DRAVSpaceInfoListFree(map);
        QLIBC_LOG(LOG_ERR, "failed to parse spaces of /tmp/space/space_mapping.xml");
        QLIBC_LOG(LOG_ERR, "Failed to enum spaces from mapping file");
        return -1;
    }
    drav::SpaceInfoListPtr mapOwner(map);
    SPACE_INFO *result = nullptr, **tail = &result;
    // The status of a mapped space is only known once the build files are
    // merged: an early status test would lose the spaces being built.
    SPACE_FILTER early = filter;
    early.pStatus = nullptr;
    SpaceMapRecordsAdd(map, early, &tail);
    // The owner can take the head only now, after the appends have set it through the tail
    // pointer. From here an early return frees the records.
    drav::SpaceInfoListPtr resultOwner(result);

    drav::SpaceInfoListPtr builds;
    if (!SpaceBuildRecordsGet(&builds)) {
        QLIBC_LOG(LOG_ERR, "Failed to enum spaces from building file");
        return -1;
    }
    result = resultOwner.release();
    SpaceBuildRecordsMerge(builds.release(), &result);

    int count = 0;
    for (SPACE_INFO **pp = &result; *pp != nullptr;) {
        SPACE_INFO *p = *pp;
        if (!DRAVSpaceFilterMatch(&filter, p)) {
            *pp = p->pNext;
            // Cut off first, since the free below releases the whole chain that hangs on the
            // record.
            p->pNext = nullptr;
            DRAVSpaceInfoListFree(p);
            continue;
        }
        // A failed check is only logged; the record stays in the list and is counted.
        if (DRAVVirtualSpaceInfoCheck(p) != 0)
            QLIBC_LOG(LOG_ERR, "failed to check virtual space. " QLIBC_ERR_STATE_FMT,
                      QLIBC_ERR_STATE_ARGS);
        ++count;
        pp = &p->pNext;
    }
    *ppList = result;
    return count;
}
