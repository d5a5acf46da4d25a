/*
 * Reads the current time zone and daylight-saving setting and sets the same values again. A failed
 * zone query ends the step with -1, while a failed daylight-saving query just counts as 0.
 */
#include <cstdlib>

#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

int UpdateZoneinfo(void) {
    char name[256] = {0};
    int length = 0;
    const char *zone = name;
    qlibc::MallocPtr<> longName;
    if (DRAVZoneGet(name, sizeof name, &length) < 0) {
        // Only a buffer that was too small, with a usable length reported, earns a second try.
        if (QLIBCErrGet() != QLIBC_E_BUFFER || length <= 0) {
            UPDT_LIB_LOG("get timezone failed");
            return -1;
        }
        // A name longer than the buffer: asked again with room for it.
        longName.reset(static_cast<char *>(calloc(static_cast<size_t>(length), 1)));
        if (longName == nullptr) return -1;
        if (DRAVZoneGet(longName.get(), length, &length) < 0) {
            UPDT_LIB_LOG("get timezone failed");
            return -1;
        }
        zone = longName.get();
    }
    qlibc::Log(LOG_WARNING, "update zoneinfo: %s", zone);
    int dayLight = 0;
    if (DRAVZoneIsDayLightSaving(&dayLight) < 0) dayLight = 0;
    if (DRAVZoneSet(zone, dayLight) < 0) {
        UPDT_LIB_LOG("set timezone failed");
        return -1;
    }
    return 0;
}
