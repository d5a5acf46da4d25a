/*
 * Appends one record at the tail of a list; records that followed it before are cut off.
 */
#include "storage/space/space_internal.h"

int DRAVSpaceInfoPush(SPACE_INFO **ppList, SPACE_INFO *pInfo) {
    if (ppList == nullptr || pInfo == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    while (*ppList != nullptr) ppList = &(*ppList)->pNext;
    *ppList = pInfo;
    pInfo->pNext = nullptr;
    return 0;
}
