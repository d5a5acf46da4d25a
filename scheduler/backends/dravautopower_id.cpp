/*
 * Packs a schedule entry and its kind into a decimal number and unpacks it again, so an id needs
 * no storage and changes whenever the entry does.
 */
#include "scheduler/backends/dravautopower_internal.h"

namespace drav::dravautopower {

long IdOf(const DRAV_POWER_SCHED *pEntry, int kind) {
    if (pEntry == nullptr) return -1;
    // An enabled power-on at 7:30 with mask 127 gives 60000000 + 10000000 + 1270000 + 700 + 30 =
    // 71270730.
    return (kind == DRAV_POWER_KIND_OFF ? 80000000L : 60000000L) + pEntry->enabled * 10000000L +
           pEntry->mask * 10000L + pEntry->hour * 100L + pEntry->minute;
}

bool Decode(long id, DRAV_POWER_SCHED *pEntry, int *pKind) {
    const long first = id / 10000000;
    // The leading digit carries kind and state: 6 and 7 are power-on, 8 and 9 power-off.
    if (id < 0 || first < 6 || first > 9) return false;
    pEntry->minute = static_cast<int8_t>(id % 100);
    pEntry->hour = static_cast<int8_t>(id / 100 % 100);
    pEntry->mask = static_cast<int8_t>(id / 10000 % 1000);
    pEntry->enabled = first == 7 || first == 9 ? 1 : 0;
    *pKind = first >= 8 ? DRAV_POWER_KIND_OFF : DRAV_POWER_KIND_ON;
    return true;
}

int IsOwned(long id) {
    DRAV_POWER_SCHED entry;
    int kind = 0;
    return Decode(id, &entry, &kind) ? 1 : 0;
}

}  // namespace drav::dravautopower
