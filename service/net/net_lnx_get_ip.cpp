/*
 * Reads an interface's IPADDR from its DHCP info file or its ifcfg file, as BlDRAVLnxIsDHCP
 * decides. It returns 1 with the address and 0 for an unlisted interface; past the argument check,
 * szIP is emptied whenever no address is found.
 */
#include <string>

#include "core/cxx/log.h"
#include "service/net/net_internal.h"

int DRAVILnxGetIP(const char *szIf, char *szIP, int cb) {
    if (szIf == nullptr || szIf[0] == '\0' || szIP == nullptr || cb < 1)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    // Only a listed interface comes here, so its name is one of the kernel's.
    if (DRAVNetIsDevTypeMatch(szIf, 2) == 0) {
        szIP[0] = '\0';
        return 0;
    }
    std::string path = BlDRAVLnxIsDHCP(szIf) == 1
                           ? std::string("/etc/dhcpc/dhcpcd-") + szIf + ".info"
                           : drav::net::IfcfgPath(szIf);
    if (QLIBCFileGetKeyValue(path.c_str(), "IPADDR", szIP, cb, 0) > 0) return 1;
    szIP[0] = '\0';
    QLIBC_LOG(LOG_ERR, "Failed to QLIBCFileGetKeyValue(IPADDR) draverr=[0x%04X]", QLIBCErrGet());
    return -1;
}
