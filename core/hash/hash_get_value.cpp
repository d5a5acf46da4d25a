/*
 * Gives a pointer into the table's own block, or null; a later set may overwrite the value or free
 * the block.
 */
#include "core/hash/hash_internal.h"

char *QLIBCSzHashGetValue(const QLIBSZHASH *pHash, const char *szKey) {
    if (pHash == nullptr || szKey == nullptr) return nullptr;
    int i = qlibc::szhash::Lookup(pHash, szKey);
    return i < 0 ? nullptr : pHash->slot[i].value;
}
