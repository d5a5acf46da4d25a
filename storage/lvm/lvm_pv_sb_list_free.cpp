/*
 * Frees a physical-volume list together with the record each node owns.
 */
#include <cstdlib>

#include "storage/lvm/lvm_internal.h"

void DRAVLvmPvSbListFree(LVM_PV_SB_LIST *pList) {
    while (pList != nullptr) {
        LVM_PV_SB_LIST *pNext = pList->next;
        free(pList->sb);
        free(pList);
        pList = pNext;
    }
}
