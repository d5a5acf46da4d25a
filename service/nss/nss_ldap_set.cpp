/*
 * Switches "ldap" on or off, placing "winbind" after it when on.
 */
#include "drav_service.h"
#include "service/nss/nss_internal.h"

int DRAVNssLdapSet(int blEnable) {
    return drav::nss::SwitchService("ldap", "winbind", blEnable);
}
