/*
 * Pushes each stored key to the list and gives the count. A null ppList only counts; a failed push
 * gives -1, and the earlier pushes are not undone here.
 */
#include "core/hash/hash_internal.h"

int QLIBCSzHashEnumKey(const QLIBSZHASH *pHash, QLIBSZLIST **ppList) {
    if (pHash == nullptr) return -1;
    if (pHash->nItem == 0) return 0;
    int n = 0;
    for (int i = 0; i < pHash->nSlot; ++i) {
        const char *szKey = pHash->slot[i].key;
        if (szKey == nullptr) continue;
        if (ppList != nullptr && QLIBCSzListPush(ppList, szKey) < 0) return -1;
        ++n;
    }
    return n;
}
