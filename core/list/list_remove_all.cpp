/*
 * Empties the list for reuse, keeping its block and sort mode; old string bytes are not cleared.
 */
#include "core/list/list_internal.h"

void QLIBCSzListRemoveAll(QLIBSZLIST *pList) {
    if (pList == nullptr) return;
    pList->nItem = 0;
    pList->offStrFloor = static_cast<uint32_t>(pList->cbSize);
    qlibc::szlist::Recount(pList);
}
