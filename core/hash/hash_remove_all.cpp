/*
 * Empties the table in place: the whole string area is free again, while the block and its slot
 * count stay.
 */
#include "core/hash/hash_internal.h"

void QLIBCSzHashRemoveAll(QLIBSZHASH *pHash) {
    if (pHash == nullptr) return;
    // Values stay set, so slots once used count as removed and probes still walk past them.
    for (int i = 0; i < pHash->nSlot; ++i) pHash->slot[i].key = nullptr;
    pHash->cbFree = pHash->cbData;
    pHash->pStrNext = qlibc::szhash::Area(pHash);
    pHash->nItem = 0;
}
