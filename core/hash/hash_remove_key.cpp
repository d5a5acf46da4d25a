#include "core/hash/hash_internal.h"

char *QLIBCSzHashRemoveKey(QLIBSZHASH *pHash, const char *szKey) {
    if (pHash == nullptr || szKey == nullptr) return nullptr;
    int i = qlibc::szhash::Lookup(pHash, szKey);
    if (i < 0) return nullptr;
    // The value stays set: a removed slot keeps the probe chains behind it whole.
    pHash->slot[i].key = nullptr;
    --pHash->nItem;
    return pHash->slot[i].value;
}
