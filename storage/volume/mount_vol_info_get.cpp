/*
 * Looks up the record of the volume that holds a path. External volumes have a lookup of their
 * own, while internal ones are searched for in a fresh enumeration.
 */
#include <cstdlib>
#include <string>

#include "storage/storage_internal.h"

int DRAVMountVolInfoGet(const char *szPath, DRAVVOLINFOLIST *pOut) {
    using namespace drav::storage;
    if (szPath == nullptr || szPath[0] != '/') return QLIBC_FAIL(QLIBC_E_PARAM);
    DRAV_VOLUME_ID id;
    if (DRAVVolumeTypeGet(szPath, &id) != 1) return QLIBC_FAIL(QLIBC_E_PARAM);
    // With a null pOut the call only tells whether the volume is found.
    DRAVVOLINFOLIST scratch = {};
    DRAVVOLINFOLIST *out = pOut != nullptr ? pOut : &scratch;
    if (id.kind == DRAV_VOLUME_USB || id.kind == DRAV_VOLUME_ESATA)
        return ExternalVolInfoGet(szPath, out);

    // Internal volumes: the root is the first component of the path.
    std::string root(szPath);
    size_t slash = root.find('/', 1);
    // "/volume1/data/x" is cut to "/volume1", the form the list is compared by.
    if (slash != std::string::npos) root.resize(slash);
    DRAVVOLINFOLIST *list = DRAVMountVolInfoEnum(0);
    int result = -1;
    for (const DRAVVOLINFOLIST *p = list; p != nullptr; p = p->next) {
        if (root != p->path) continue;
        // The caller's link is kept because the copied one points into the list freed below.
        DRAVVOLINFOLIST *next = out->next;
        *out = *p;
        out->next = next;
        result = 0;
        break;
    }
    DRAVVolInfoListFree(list);
    if (result != 0) QLIBC_ERR(kErrNotMounted);
    return result;
}
