/*
 * Returns one zeroed record for free(), or null with QLIBC_E_NOMEM set.
 */
#include <cstdlib>

#include "storage/space/space_internal.h"

SPACE_META *DRAVSpaceMetaAlloc(void) {
    auto *p = static_cast<SPACE_META *>(calloc(1, sizeof(SPACE_META)));
    if (p == nullptr) QLIBC_ERR(QLIBC_E_NOMEM);
    return p;
}
