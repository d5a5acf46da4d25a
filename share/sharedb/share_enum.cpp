/*
 * Lists the shares whose type matches a mask, by running the enumeration on the locked default
 * cache with MatchType as its test.
 */
#include "share/sharedb/sharedb_internal.h"

namespace {

int MatchType(DRAV_SHARE_ENUM_FILTER *, const DRAVSHARE *pShare, void *pMask) {
    return ShareDBEnumTypeMatched(pShare, *static_cast<int *>(pMask));
}

}  // namespace

int DRAVShareEnum(QLIBSZLIST **ppList, int mask) {
    if (ppList == nullptr || *ppList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Such a mask takes no share.
    if (mask < 1 || mask > DRAV_SHARE_ENUM_ALL) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    // The filter gets a pointer to this call's own mask, which stays valid because the query ends
    // before UnderLock returns.
    return drav::sharedb::UnderLock([&](DRAV_SHARE_DB *pDB) {
        DRAV_SHARE_ENUM_FILTER filter = {nullptr, MatchType, nullptr};
        return ShareDBEnumInternal(pDB, ppList, &filter, nullptr, &mask);
    });
}
