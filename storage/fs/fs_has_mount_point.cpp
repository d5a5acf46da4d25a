/*
 * Tells whether a mount point lies at or below a path, by listing the mount table and testing
 * entries until one matches. A mount on the path itself counts too.
 */
#include "core/cxx/paths.h"
#include "storage/storage_internal.h"

using namespace drav::storage;

int DRAVFSHasMountPoint(const char *szPath) {
    if (szPath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    QLIBSZLIST *list = QLIBCSzListAlloc(1024);
    if (list == nullptr) return QLIBC_FAIL(QLIBC_E_BUFFER);
    // The null filter lets every mount through, whatever its prefix or mode.
    if (DRAVFSPathEnum(nullptr, &list) != 0) {
        QLIBCSzListFree(list);
        return QLIBC_FAIL(kErrMountList);
    }
    size_t len = LenWithoutTrailingSlash(szPath);
    int found = 0;
    for (int i = 0; i < list->nItem && !found; ++i)
        found = qlibc::PathIsAtOrBelow(QLIBCSzListGet(list, i), szPath, len) ? 1 : 0;
    QLIBCSzListFree(list);
    return found;
}
