/*
 * Inserts a build record right behind the head, so pushing A, B and C gives A, C, B.
 */
#include "storage/space/space_internal.h"

void DRAVSpaceBuildPush(SPACE_BUILD **ppList, SPACE_BUILD *pBuild) {
    if (ppList == nullptr || pBuild == nullptr) return;
    if (*ppList == nullptr) {
        pBuild->pNext = nullptr;
        *ppList = pBuild;
        return;
    }
    pBuild->pNext = (*ppList)->pNext;
    (*ppList)->pNext = pBuild;
}
