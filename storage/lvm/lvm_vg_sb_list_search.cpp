/*
 * Finds the first volume group record that matches a key by UUID or by the name of one of its
 * physical volumes; one match is enough, and a null key field matches nothing. The record found
 * still belongs to the list.
 */
#include <cstring>

#include "storage/lvm/lvm_internal.h"

int DRAVLvmVgSbListSearch(LVM_VG_SB_LIST *pList, const LVM_VG_SB_KEY *pKey, LVM_VG_SB **ppFound) {
    if (pKey == nullptr || ppFound == nullptr) {
        QLIBC_LOG(LOG_DEBUG, "Bad parameters");
        return -1;
    }
    for (; pList != nullptr; pList = pList->next) {
        LVM_VG_SB *pSb = pList->sb;
        if (pSb == nullptr) continue;
        bool byUuid = pKey->uuid != nullptr && strcmp(pSb->uuid, pKey->uuid) == 0;
        bool byPv = false;
        if (pKey->pvName != nullptr && pSb->pvList != nullptr) {
            for (int i = 0; i < pSb->pvList->nItem && !byPv; ++i)
                byPv = strcmp(QLIBCSzListGet(pSb->pvList, i), pKey->pvName) == 0;
        }
        if (byUuid || byPv) {
            *ppFound = pSb;
            return 1;
        }
    }
    *ppFound = nullptr;
    return 0;
}
