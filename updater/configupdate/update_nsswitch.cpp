/*
 * Switches name lookups to LDAP or winbind by two keys of kInfoFile; with neither set to yes,
 * nothing is changed and the result is 0.
 */
#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateNsswitch(void) {
    // A directory bound to LDAP wins over a domain membership.
    if (IsYes(kInfoFile, "ldapbinded")) {
        if (DRAVNssLdapSet(1) != 0) {
            UPDT_LIB_LOG("Failed to set ldap to [%s]", "/etc/nsswitch.conf");
            return -1;
        }
        // Leaving here keeps winbind unset even when domainjoined is also yes.
        return 0;
    }
    if (IsYes(kInfoFile, "domainjoined") && DRAVNssWinbindSet(1) != 0) {
        UPDT_LIB_LOG("Failed to set winbind to [%s]", "/etc/nsswitch.conf");
        return -1;
    }
    return 0;
}
