#include "storage/space/space_internal.h"

int DRAVSpaceInfoPush(SPACE_INFO **ppList, SPACE_INFO *pInfo) {
    if (ppList == nullptr || pInfo == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    while (*ppList != nullptr) ppList = &(*ppList)->pNext;
    *ppList = pInfo;
    pInfo->pNext = nullptr;
    return 0;
}
