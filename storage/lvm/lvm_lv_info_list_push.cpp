/*
 * Appends one node at the tail, keeping order; whatever followed pNode before is cut off.
 */
#include "storage/lvm/lvm_internal.h"

void DRAVLvmLvInfoListPush(LVM_LV_INFO **ppList, LVM_LV_INFO *pNode) {
    if (ppList == nullptr || pNode == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return;
    }
    while (*ppList != nullptr) ppList = &(*ppList)->next;
    pNode->next = nullptr;
    *ppList = pNode;
}
