// Helpers shared by the string-hash operations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/qlibc.h"

namespace qlibc::szhash {

constexpr int kFirstSlots = 31;
constexpr int kMinData = 512;

// The additive hash: the key's bytes as little-endian 32-bit words (the last
// one filled with zero bytes), summed modulo 2^32, taken modulo nSlot.
int HashOf(const char *szKey, int nSlot);

// The slot that holds the key, or -1.
int Lookup(const QLIBSZHASH *p, const char *szKey);

// The slot where the key is or would be stored, or -1 when the table has none free.
int Place(const QLIBSZHASH *p, const char *szKey);

inline char *Area(QLIBSZHASH *p) {
    return reinterpret_cast<char *>(&p->slot[p->nSlot]);
}

// A new zero-filled block of nSlot slots and cbData string bytes; NULL with 0x0200.
QLIBSZHASH *NewBlock(int64_t nSlot, int64_t cbData);

}  // namespace qlibc::szhash
