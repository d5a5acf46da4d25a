/*
 * Drops one reference and returns how many remain; at one or zero everything is freed.
 */
#include <cstdlib>

#include "storage/lvm/lvm_internal.h"

int DRAVLvmVgInfoFree(LVM_VG_INFO *pInfo) {
    if (pInfo == nullptr) return 0;
    if (pInfo->references > 1) return static_cast<int>(--pInfo->references);
    QLIBCSzListFree(pInfo->pvList);
    DRAVLvmLvInfoListFree(pInfo->lvList);
    free(pInfo);
    return 0;
}
