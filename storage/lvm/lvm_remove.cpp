#include "storage/lvm/lvm_internal.h"

int DRAVLvmRemove(const char *szVgPath, const QLIBSZLIST *pPvList) {
    if (szVgPath == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameters");
        return -1;
    }
    // Space deletion removes all it can: each step goes on after a failed one.
    if (DRAVLvmVgRemove(szVgPath) != 0) QLIBC_LOG(LOG_ERR, "failed to remove VG %s", szVgPath);
    if (pPvList != nullptr) {
        for (int i = 0; i < pPvList->nItem; ++i) (void)DRAVLvmPvRemove(QLIBCSzListGet(pPvList, i));
    }
    DRAVLvmRemoveDev(szVgPath);
    return 0;
}
