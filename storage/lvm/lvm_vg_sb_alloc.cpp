/*
 * Allocates a zeroed group record that already has its physical-volume list, or returns nullptr
 * with nothing left allocated. The line parser of DRAVLvmVgSbEnum starts from it.
 */
#include <cstdlib>

#include "storage/lvm/lvm_internal.h"

LVM_VG_SB *DRAVLvmVgSbAlloc(void) {
    auto *pSb = static_cast<LVM_VG_SB *>(calloc(1, sizeof(LVM_VG_SB)));
    if (pSb == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate LVM_VG_SB , errno=%m");
        return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    }
    pSb->pvList = QLIBCSzListAlloc(256);
    if (pSb->pvList == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to allocate list, errno=0x%X", QLIBCErrGet());
        free(pSb);
        return nullptr;
    }
    return pSb;
}
