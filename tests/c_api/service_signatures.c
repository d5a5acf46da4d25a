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

/* The updater's TFTP step: a port, a section with it, the guarded write. */
int (*const svcPortInfoCompose)(const DRAV_SERVICE_CONF_PORT *,
                                DRAV_SERVICE_CONF_PORT **) = DRAVServicePortInfoCompose;
int (*const svcSectionInfoCompose)(const DRAV_SERVICE_CONF_SECTION *,
                                   DRAV_SERVICE_CONF_SECTION **) = DRAVServiceSectionInfoCompose;
int (*const svcConfSectionSet)(const DRAV_SERVICE_CONF_SET_ARG *,
                               const DRAV_SERVICE_CONF_SECTION *) = DRAVServiceConfSectionSet;

int svcTftpRequestFits(void) {
    DRAV_SERVICE_CONF_SET_ARG req = {1, 1, 1, 4, "drav_tftpsys.sc", "TFTP", 1};
    DRAV_SERVICE_CONF_SECTION section = {"TFTP", "firewall", "firewall_service_opt_tftp",
                                         "TFTP", "firewall", "firewall_service_desc_tftp",
                                         "TFTP", 1,          NULL,
                                         NULL,   NULL};
    return req.dirBits == 1 && section.portForward == 1;
}
