/*
 * Copies a volume list node by node in the same order. An empty list gives nullptr, the same value
 * as running out of memory.
 */
#include <cstring>

#include "storage/lvm/lvm_internal.h"

LVM_LV_INFO *DRAVLvmLvInfoListDup(const LVM_LV_INFO *pList) {
    LVM_LV_INFO *pCopy = nullptr;
    LVM_LV_INFO **ppTail = &pCopy;
    for (; pList != nullptr; pList = pList->next) {
        LVM_LV_INFO *pNode = DRAVLvmLvInfoAlloc();
        if (pNode == nullptr) {
            // The copy so far is always null-terminated, so it can be freed here.
            DRAVLvmLvInfoListFree(pCopy);
            return nullptr;
        }
        memcpy(pNode, pList, sizeof(*pNode));
        pNode->next = nullptr;
        *ppTail = pNode;
        ppTail = &pNode->next;
    }
    return pCopy;
}
