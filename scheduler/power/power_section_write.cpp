/*
 * Writes one section of the schedule file: a header with the kind's name, then one decimal number
 * per entry. The stream stays open for the caller. A count of 0 writes the header alone and allows
 * a null pEntries.
 */
#include <cstdio>

#include "scheduler/power/power_internal.h"

int DRAVAutoPowerSectionWrite(FILE *fp, int kind, int count, const DRAV_POWER_SCHED *pEntries) {
    if (fp == nullptr || count < 0 || (count > 0 && pEntries == nullptr)) return -1;
    if (fprintf(fp, "[%s]\n", drav::power::KindName(kind)) < 0) return -1;
    for (int i = 0; i < count; ++i) {
        // Enabled, mask 127, 07:30 packs to 16777216 + 8323072 + 1792 + 30 = 25102110. Packing
        // starts from 0, so no bits carry over from the previous entry.
        int packed = 0;
        DRAVAutoPowerValuePack(&packed, DRAV_POWER_FIELD_ENABLED, pEntries[i].enabled);
        DRAVAutoPowerValuePack(&packed, DRAV_POWER_FIELD_MASK, pEntries[i].mask);
        DRAVAutoPowerValuePack(&packed, DRAV_POWER_FIELD_HOUR, pEntries[i].hour);
        DRAVAutoPowerValuePack(&packed, DRAV_POWER_FIELD_MINUTE, pEntries[i].minute);
        if (fprintf(fp, "%d\n", packed) < 0) return -1;
    }
    return 0;
}
