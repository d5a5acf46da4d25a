/*
 * Groups chip records into units. Primary chips are merged first, following the optional
 * "eunitseq" sequence, while the others are set aside in a second list. Each of those is then
 * matched to a finished unit by an info value they share, and a new handle for it is joined there.
 * The second list is freed at the end, and the records passed in stay with the caller.
 */
#include <cstdlib>
#include <cstring>

#include "disk/eunit/eunit_internal.h"

namespace {

using namespace drav::eunit;

// The unit whose first chip gives the same value of the key as the chip.
EBOX_HOST_INFO *UnitByKey(EBOX_HOST_INFO *pUnits, const char *szKey, const char *szValue) {
    for (EBOX_HOST_INFO *u = pUnits; u != nullptr; u = u->next) {
        char theirs[32];
        // A unit that has no chip yet, or whose first chip lacks the key, is passed over.
        if (u->handle.next != nullptr &&
            InfoKeyGet(u->handle.next->infoPath, szKey, theirs, sizeof(theirs)) &&
            strcmp(theirs, szValue) == 0)
            return u;
    }
    return nullptr;
}

// Joins a further chip to the unit its cable leads to: the same "sata_host",
// or else the same "port_no". The chip's handle is owned by the unit after.
bool JoinSecondary(EBOX_HOST_INFO *pUnits, EBOX_HOST_INFO *pChip) {
    auto *h = static_cast<EBOX_HANDLE *>(calloc(1, sizeof(EBOX_HANDLE)));
    if (h == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, false);
    char value[32];
    if (DRAVEBoxHandleGet(pChip->dir, h, pChip->host) &&
        InfoKeyGet(h->infoPath, "sata_host", value, sizeof(value))) {
        EBOX_HOST_INFO *u = UnitByKey(pUnits, "sata_host", value);
        if (u != nullptr && EBoxUnitChipJoin(u, h)) return true;
        // Also tried when a unit matched above but the join failed; value now holds the port.
        if (InfoKeyGet(h->infoPath, "port_no", value, sizeof(value)) &&
            (u = UnitByKey(pUnits, "port_no", value)) != nullptr && EBoxUnitChipJoin(u, h))
            return true;
    }
    // No unit took the handle, so it is still owned here.
    free(h);
    return false;
}

}  // namespace

EBOX_HOST_INFO *DRAVEBoxHostInfoMerge(EBOX_HOST_INFO *pChips) {
    char value[128];
    QLIBSZLIST *seq = nullptr;
    if (InfoKeyGet(kSeqFile, "eunitseq", value, sizeof(value)) && value[0] != '\0') {
        if ((seq = QLIBCSzListAlloc(512)) == nullptr) {
            QLIBC_LOG(LOG_ERR, "no mem space available.");
            // DRAVEBoxHostInfoEnum takes null as no units and keeps the chip list.
            return nullptr;
        }
        if (QLIBCStrSep(value, ",", &seq) < 0) {
            QLIBC_LOG(LOG_ERR, "failed to parse host sequence.");
            QLIBCSzListFree(seq);
            return nullptr;
        }
    }
    EBOX_HOST_INFO *units = nullptr, *secondaries = nullptr;
    for (EBOX_HOST_INFO *c = pChips; c != nullptr; c = c->next) {
        int ok = EBoxHostInfoIsPrimary(c) ? EBoxHostInfoMergeOne(&units, c, seq)
                                          : EBoxHostInfoMergeOne(&secondaries, c, nullptr);
        // A host that fails to merge is left out, and the others go on.
        if (!ok) QLIBC_LOG(LOG_ERR, "failed to merge host %u", static_cast<unsigned>(c->host));
    }
    if (units != nullptr)
        for (EBOX_HOST_INFO *s = secondaries; s != nullptr; s = s->next)
            (void)JoinSecondary(units, s);
    DRAVEBoxHostInfoFree(secondaries);
    QLIBCSzListFree(seq);
    return units;
}
