/*
 * Allocates a zeroed group record with an empty physical-volume list. The caller gets both or
 * nullptr: if the list fails, the record is freed again.
 */
#include <cstdlib>

#include "storage/lvm/lvm_internal.h"

LVM_VG_INFO *DRAVLvmVgInfoAlloc(void) {
    auto *pInfo = static_cast<LVM_VG_INFO *>(calloc(1, sizeof(LVM_VG_INFO)));
    if (pInfo == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to alloc VG info, errno=%m");
        return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    }
    pInfo->pvList = QLIBCSzListAlloc(128);
    if (pInfo->pvList == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to alloc PV list, errno=%m");
        free(pInfo);
        return nullptr;
    }
    return pInfo;
}
