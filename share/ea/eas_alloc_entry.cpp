/*
 * Grows the handle's entry table by n slots, or by kSlotStep when n is 0.
 */
#include <cstdlib>
#include <cstring>

#include "share/ea/eas_internal.h"

int DRAVEASAllocEntry(DRAV_EA_STREAM *pStream, int n) {
    if (pStream == nullptr || n < 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (n == 0) n = drav::eas::kSlotStep;
    // A table never needs more slots than the 16-bit count and one step more.
    if (n > 0x10000 + drav::eas::kSlotStep - pStream->cSlots) return QLIBC_FAIL(QLIBC_E_NOMEM);
    size_t slots = static_cast<size_t>(pStream->cSlots) + static_cast<size_t>(n);
    // The result stays in p until it is checked, so a failure leaves the old table valid.
    auto *p =
        static_cast<DRAV_EA_ENTRY *>(reallocarray(pStream->pEntries, slots, sizeof(DRAV_EA_ENTRY)));
    if (p == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    // Close frees szName in every slot, so unused ones must hold null.
    memset(p + pStream->cSlots, 0, static_cast<size_t>(n) * sizeof(DRAV_EA_ENTRY));
    pStream->pEntries = p;
    pStream->cSlots = static_cast<int>(slots);
    return 0;
}
