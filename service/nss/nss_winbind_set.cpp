/*
 * Switches "winbind" on or off, placing "ldap" after it when on.
 */
#include "drav_service.h"
#include "service/nss/nss_internal.h"

int DRAVNssWinbindSet(int blEnable) {
    return drav::nss::SwitchService("winbind", "ldap", blEnable);
}
