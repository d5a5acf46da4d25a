/*
 * Sets enable_heartbeat to "yes" in one provider's DDNS section, but only when LoadSection finds
 * pairs there, and returns 0 in every case.
 */
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateDDNSHeartbeat(void) {
    qlibc::SzHashPtr section(QLIBCSzHashAlloc(1024));
    if (section == nullptr) {
        UPDT_LIB_LOG("Out of memory");
        return 0;
    }
    if (LoadSection(kDdnsFile, "Dravonix", &section) > 0)
        (void)QLIBCFileSetSectionValue(kDdnsFile, "Dravonix", "enable_heartbeat", "yes",
                                       "\t%s=%s\n");
    return 0;
}
