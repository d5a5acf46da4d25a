#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateDomainDns(void) {
    char dns[32] = {0};
    int rc = 0;
    if (QLIBCFileGetKeyValue(kInfoFile, "domain_dns", dns, sizeof dns, 0) > 0)
        rc = DRAVNetDNSSet(dns);
    // The key goes whatever the server's write gave.
    (void)QLIBCFileRemoveKey(kInfoFile, "domain_dns");
    return rc;
}
