#include "storage/storage_internal.h"

using namespace drav::storage;

int DRAVFSHasMountPoint(const char *szPath) {
    if (szPath == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    QLIBSZLIST *list = QLIBCSzListAlloc(1024);
    if (list == nullptr) {
        QLIBC_ERR(QLIBC_E_BUFFER);
        return -1;
    }
    if (DRAVFSPathEnum(nullptr, &list) != 0) {
        QLIBCSzListFree(list);
        QLIBC_ERR(kErrMountList);
        return -1;
    }
    size_t len = LenWithoutTrailingSlash(szPath);
    int found = 0;
    for (int i = 0; i < list->nItem && !found; ++i)
        found = PathIsAtOrBelow(QLIBCSzListGet(list, i), szPath, len) ? 1 : 0;
    QLIBCSzListFree(list);
    return found;
}
