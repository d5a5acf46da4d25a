/*
 * Puts a record at the head of the list in a new node. On success the list owns pSb; on nullptr it
 * stays with the caller and the list is unchanged.
 */
#include <cstdlib>

#include "storage/lvm/lvm_internal.h"

LVM_PV_SB_LIST *DRAVLvmPvSbListPush(LVM_PV_SB_LIST **ppList, LVM_PV_SB *pSb) {
    if (ppList == nullptr || pSb == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return nullptr;
    }
    auto *pNode = static_cast<LVM_PV_SB_LIST *>(calloc(1, sizeof(LVM_PV_SB_LIST)));
    if (pNode == nullptr) {
        QLIBC_LOG(LOG_DEBUG, "Failed to calloc, errno=%m");
        return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    }
    pNode->sb = pSb;
    pNode->next = *ppList;
    *ppList = pNode;
    return pNode;
}
