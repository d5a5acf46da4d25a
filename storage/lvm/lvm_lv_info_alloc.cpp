/*
 * Allocates a zeroed volume record, so a new node's next is already null.
 */
#include <cstdlib>

#include "storage/lvm/lvm_internal.h"

LVM_LV_INFO *DRAVLvmLvInfoAlloc(void) {
    auto *pInfo = static_cast<LVM_LV_INFO *>(calloc(1, sizeof(LVM_LV_INFO)));
    if (pInfo == nullptr) QLIBC_ERR(QLIBC_E_NOMEM);
    return pInfo;
}
