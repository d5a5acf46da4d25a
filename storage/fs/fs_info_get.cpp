/*
 * Gets the record of a single mount point by running FSInfoGetAll on a list of one item. The
 * caller owns the record and releases it with FSInfoFree.
 */
#include <cstdlib>

#include "core/cxx/owners.h"
#include "storage/storage_internal.h"

int FSInfoGet(const char *szMountPath, FS_INFO **ppInfo) {
    if (szMountPath == nullptr || ppInfo == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameter");
        return -1;
    }
    *ppInfo = nullptr;
    qlibc::SzListPtr list(QLIBCSzListAlloc(512));
    if (list == nullptr) return -1;
    if (QLIBCSzListPush(qlibc::InOut(list), szMountPath) < 0) return -1;
    FS_INFO **slots = nullptr;
    int count = FSInfoGetAll(list.get(), &slots);
    list.reset();
    if (slots == nullptr) {
        QLIBC_LOG(LOG_ERR, "FSInfoGetAll(): rgpFSInfo is NULL");
        return count;
    }
    *ppInfo = slots[0];
    // Only the pointer array goes; the record it held now belongs to the caller. A point with no
    // usable mount line gives 0 and a null record.
    free(slots);
    return count;
}
