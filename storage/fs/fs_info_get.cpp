#include <cstdlib>

#include "storage/storage_internal.h"

int FSInfoGet(const char *szMountPath, FS_INFO **ppInfo) {
    if (szMountPath == nullptr || ppInfo == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameter");
        return -1;
    }
    *ppInfo = nullptr;
    QLIBSZLIST *list = QLIBCSzListAlloc(512);
    if (list == nullptr) return -1;
    if (QLIBCSzListPush(&list, szMountPath) < 0) {
        QLIBCSzListFree(list);
        return -1;
    }
    FS_INFO **slots = nullptr;
    int count = FSInfoGetAll(list, &slots);
    QLIBCSzListFree(list);
    if (slots == nullptr) {
        QLIBC_LOG(LOG_ERR, "FSInfoGetAll(): rgpFSInfo is NULL");
        return count;
    }
    *ppInfo = slots[0];
    free(slots);
    return count;
}
