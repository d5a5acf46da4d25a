/*
 * Looks up one path through DRAVSpaceMetaEnum, appending to the caller's list and turning zero
 * matches into a QLIBC_E_SECTION failure.
 */
#include "storage/space/space_internal.h"

int DRAVSpaceMetaGet(const char *szPath, SPACE_META **ppList) {
    if (szPath == nullptr || ppList == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    SPACE_META_FILTER filter = {szPath, nullptr, nullptr};
    int count = DRAVSpaceMetaEnum(&filter, ppList);
    if (count < 0) return -1;
    if (count == 0) return QLIBC_FAIL(QLIBC_E_SECTION);
    return 0;
}
