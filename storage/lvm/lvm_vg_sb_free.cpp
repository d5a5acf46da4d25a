/*
 * Frees a volume group record together with its two lists.
 */
#include <cstdlib>

#include "storage/lvm/lvm_internal.h"

void DRAVLvmVgSbFree(LVM_VG_SB *pSb) {
    if (pSb == nullptr) return;
    QLIBCSzListFree(pSb->pvList);
    DRAVLvmLvInfoListFree(pSb->lvList);
    free(pSb);
}
