/*
 * Frees a chain of volume group records, nodes and contents alike.
 */
#include <cstdlib>

#include "storage/lvm/lvm_internal.h"

void DRAVLvmVgSbListFree(LVM_VG_SB_LIST *pList) {
    while (pList != nullptr) {
        // The link is read before its node is freed.
        LVM_VG_SB_LIST *pNext = pList->next;
        DRAVLvmVgSbFree(pList->sb);
        free(pList);
        pList = pNext;
    }
}
