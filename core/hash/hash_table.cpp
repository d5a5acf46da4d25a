/*
 * Open addressing with linear probing over one block of header, slots and string area. HashOf
 * picks the home slot, Lookup walks on from it to find a key, and Place finds where to store one
 * without changing the table. A slot with a key is in use, one with only a value is removed, and
 * one with neither was never used; only the last ends a chain. NewBlock's zero fill makes every
 * slot start as never used.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"
#include "core/hash/hash_internal.h"

namespace qlibc::szhash {

int HashOf(const char *szKey, int nSlot) {
    uint32_t sum = 0;
    size_t len = strlen(szKey), i = 0;
    // For "abcde" and 31 slots the sum is 0x64636261 + 0x65 = 0x646362C6, which gives slot 21.
    for (; i + 4 <= len; i += 4) {
        auto *b = reinterpret_cast<const unsigned char *>(szKey + i);
        sum += uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }
    uint32_t last = 0;
    for (int shift = 0; i < len; ++i, shift += 8)
        last |= uint32_t{static_cast<unsigned char>(szKey[i])} << shift;
    sum += last;
    return static_cast<int>(sum % static_cast<uint32_t>(nSlot));
}

int Lookup(const QLIBSZHASH *p, const char *szKey) {
    int h = HashOf(szKey, p->nSlot);
    // k limits the walk to one round, so it ends even when no slot is left that was never used.
    for (int k = 0, i = h; k < p->nSlot; ++k, i = i + 1 == p->nSlot ? 0 : i + 1) {
        const QLIBSZHASHSLOT &s = p->slot[i];
        if (s.key != nullptr && strcmp(s.key, szKey) == 0) return i;
        if (s.key == nullptr && s.value == nullptr) return -1;  // never used: the chain ends
    }
    return -1;
}

int Place(const QLIBSZHASH *p, const char *szKey) {
    int h = HashOf(szKey, p->nSlot);
    const QLIBSZHASHSLOT &home = p->slot[h];
    // A removed home slot is not taken at once, since the key may still sit further along the
    // chain.
    if (home.key == nullptr ? home.value == nullptr : strcmp(home.key, szKey) == 0) return h;
    int free = -1;
    for (int k = 1, i = h + 1 == p->nSlot ? 0 : h + 1; k < p->nSlot;
         ++k, i = i + 1 == p->nSlot ? 0 : i + 1) {
        const QLIBSZHASHSLOT &s = p->slot[i];
        if (s.key != nullptr) {
            if (strcmp(s.key, szKey) == 0) return i;
            continue;
        }
        // The first free slot is remembered, but the walk goes on past removed ones: stopping here
        // could store a key twice.
        if (free < 0) free = i;
        if (s.value == nullptr) break;
    }
    // A removed home slot is taken only when the table has no other free slot.
    return free >= 0 ? free : (home.key == nullptr ? h : -1);
}

QLIBSZHASH *NewBlock(int64_t nSlot, int64_t cbData) {
    int64_t cb = static_cast<int64_t>(sizeof(QLIBSZHASH)) +
                 nSlot * static_cast<int64_t>(sizeof(QLIBSZHASHSLOT)) + cbData;
    // The sizes are summed in 64 bits and checked before they are narrowed to the header's int
    // fields.
    if (nSlot > INT_MAX || cbData > INT_MAX || cb > INT_MAX)
        return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    auto *p = static_cast<QLIBSZHASH *>(calloc(1, static_cast<size_t>(cb)));
    if (p == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    p->cbData = static_cast<int>(cbData);
    p->cbFree = p->cbData;
    p->nSlot = static_cast<int>(nSlot);
    p->pStrNext = Area(p);
    return p;
}

}  // namespace qlibc::szhash
