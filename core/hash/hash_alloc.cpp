/*
 * Makes an empty table of 31 slots; a cbData below 512, negative included, is raised to 512.
 */
#include "core/hash/hash_internal.h"

QLIBSZHASH *QLIBCSzHashAlloc(int cbData) {
    using namespace qlibc::szhash;
    return NewBlock(kFirstSlots, cbData < kMinData ? kMinData : cbData);
}
