/*
 * Frees each node of a volume list, reading next before the node goes.
 */
#include <cstdlib>

#include "storage/lvm/lvm_internal.h"

void DRAVLvmLvInfoListFree(LVM_LV_INFO *pList) {
    while (pList != nullptr) {
        LVM_LV_INFO *pNext = pList->next;
        free(pList);
        pList = pNext;
    }
}
