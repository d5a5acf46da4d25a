/*
 * Walks the cache from its first record and pushes the name of each share the filter accepts onto
 * the caller's list. It returns how many were added, or -1.
 */
#include <cerrno>

#include "share/sharedb/sharedb_internal.h"

int ShareDBEnumInternal(DRAV_SHARE_DB *pDB, QLIBSZLIST **ppList, DRAV_SHARE_ENUM_FILTER *pFilter,
                        void *pInitArg, void *pMatchArg) {
    if (pDB == nullptr || pDB->pDb == nullptr || ppList == nullptr || *ppList == nullptr ||
        pFilter == nullptr || pFilter->match == nullptr ||
        (pFilter->init == nullptr) != (pFilter->fini == nullptr))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (pFilter->init != nullptr && pFilter->init(pFilter, pInitArg) != 0) {
        // fini runs even after a failed init, so it must cope with a half-prepared filter.
        pFilter->fini(pFilter);
        return -1;
    }
    int added = 0;
    DRAVSHARE *pShare = nullptr;
    if (drav::sharedb::Rewind(pDB) != 0) added = -1;
    while (added >= 0 && DRAVShareDBCursorGet(pDB, &pShare) == 0) {
        // Zero means accepted, as in ShareDBEnumTypeMatched.
        if (pFilter->match(pFilter, pShare, pMatchArg) != 0) continue;
        if (QLIBCSzListPush(ppList, pShare->szName) < 0) {
            QLIBC_LOG(LOG_WARNING, "QLIBCSzListPush error. errno=%d/%m", errno);
            added = -1;
            break;
        }
        ++added;
    }
    DRAVShareFree(pShare);
    // The loop also ends on a read or unpack error; only the end-of-database code makes the count
    // valid.
    if (added >= 0 && QLIBCErrGet() != QLIBC_E_DBEND) added = -1;
    if (pFilter->fini != nullptr) pFilter->fini(pFilter);
    return added;
}
