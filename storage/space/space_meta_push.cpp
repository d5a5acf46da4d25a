/*
 * Appends one record at the tail and clears its pNext, so a chain passed in is cut to its head.
 */
#include "storage/space/space_internal.h"

int DRAVSpaceMetaPush(SPACE_META **ppList, SPACE_META *pMeta) {
    if (ppList == nullptr || pMeta == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    while (*ppList != nullptr) ppList = &(*ppList)->pNext;
    *ppList = pMeta;
    pMeta->pNext = nullptr;
    return 0;
}
