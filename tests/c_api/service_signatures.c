/* The updater's calls of event texts, the time zone, the NTP lines and the
 * dynamic-DNS sections, as a C caller sees them: each entry point must have
 * exactly this type. */
#include <stddef.h>
#include <time.h>

#include "drav_service.h"

char *(*const svcEventTextGet)(unsigned long, const char *, const char *, const char *,
                               const char *, const char *) = DRAVLogEventTextGet;
char *(*const svcTimeStrGet)(time_t) = DRAVLogTimeStrGet;
int (*const svcZoneGet)(char *, int, int *) = DRAVZoneGet;
int (*const svcZoneIsDayLightSaving)(int *) = DRAVZoneIsDayLightSaving;
int (*const svcZoneSet)(const char *, int) = DRAVZoneSet;
int (*const svcNtpConfLineUpdate)(const char *, const char *) = DRAVNtpConfLineUpdate;
int (*const svcDDNSEnumSection)(const char *, DRAV_DDNS_SECTION **) = DRAVDDNSEnumSection;
void (*const svcDDNSListFree)(DRAV_DDNS_SECTION *) = DRAVDDNSListFree;

/* The section list as the updater walks it. */
int svcDDNSSectionCount(const DRAV_DDNS_SECTION *pList) {
    int n = 0;
    for (; pList != NULL; pList = pList->pNext)
        if (pList->szName[sizeof(pList->szName) - 1] == '\0') ++n;
    return n;
}
