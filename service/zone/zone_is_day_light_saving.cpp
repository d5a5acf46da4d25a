/*
 * Reports 1 when the clock file's UTC entry is "true" in any letter case, otherwise 0. WriteClock
 * derives that entry from the C library's daylight variable. A failed read returns -1 with the
 * flag at 0.
 */
#include <strings.h>

#include "core/cxx/log.h"
#include "drav_service.h"
#include "service/zone/zone_internal.h"

int DRAVZoneIsDayLightSaving(int *pblDayLight) {
    constexpr const char kOp[] = "DRAVZoneIsDayLightSaving";
    if (pblDayLight == nullptr) {
        qlibc::Log(LOG_ERR, "%s: parameter error", kOp);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    *pblDayLight = 0;
    char utc[64];
    if (QLIBCFileGetKeyValue(drav::zone::kClock, "UTC", utc, sizeof(utc), 0) <= 0) {
        qlibc::Log(LOG_ERR, "%s: fail to get UTC", kOp);
        return -1;
    }
    *pblDayLight = strcasecmp(utc, "true") == 0 ? 1 : 0;
    return 0;
}
