/*
 * Gives the guest bridge gbr and its DHCP server the subnet that follows the one of the bridge
 * lbr0, on models whose defaults say yes to support_pci_wifi. The address and mask of lbr0 are
 * read as text, checked, packed into 32-bit numbers for the arithmetic and turned back into dotted
 * text. The DHCP settings are written first, the bridge configuration last. Failures are at most
 * logged, and the step returns 0 throughout.
 */
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/cxx/fixed.h"
#include "drav_service.h"
#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

namespace {

constexpr const char kWifiBridge[] = "/etc/sysconfig/network-scripts/ifcfg-lbr0";
constexpr const char kGuestBridge[] = "/etc/sysconfig/network-scripts/ifcfg-gbr";
constexpr const char kDhcpConf[] = "/etc/dhcpd/dhcpd-gbr-gbr.conf";
constexpr const char kDhcpInfo[] = "/etc/dhcpd/dhcpd-gbr-gbr.info";

// A key that cannot be read is only logged here; it is the address checks in UpdateGuestNetConf
// that end the step.
void ReadKey(const char *szKey, char (&value)[20]) {
    if (QLIBCFileGetKeyValue(kWifiBridge, szKey, value, sizeof value, 0) < 1)
        UPDT_LIB_LOG("Failed to get key %s from file %s.", szKey, kWifiBridge);
}

uint32_t Packed(const int parts[4]) {
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n = (n << 8) | (static_cast<uint32_t>(parts[i]) & 0xFF);
    return n;
}

void Dotted(uint32_t n, char (&out)[20]) {
    (void)snprintf(out, sizeof out, "%u.%u.%u.%u", n >> 24, (n >> 16) & 0xFF, (n >> 8) & 0xFF,
                   n & 0xFF);
}

void SetGuestKey(const char *szKey, const char *szValue) {
    if (QLIBCFileSetKeyValue(kGuestBridge, szKey, szValue, "%s=%s\n") < 0)
        UPDT_LIB_LOG("Failed to set key[%s] in [%s].", szKey, kGuestBridge);
}

}  // namespace

int UpdateGuestNetConf(void) {
    if (!IsYes(kDefaultsFile, "support_pci_wifi")) return 0;
    // Both files must exist for the step to be skipped; with only one of them, the settings are
    // worked out and written again.
    if (QLIBCFileIsRegular(kDhcpConf) == 1 && QLIBCFileIsRegular(kGuestBridge) == 1) return 0;
    char ip[20] = {0}, mask[20] = {0};
    ReadKey("IPADDR", ip);
    ReadKey("NETMASK", mask);
    if (DRAVNetIsIPAddr(ip) != 1 || DRAVNetIsIPMask(mask) != 1) return 0;
    int ipParts[4] = {0}, maskParts[4] = {0};
    if (DRAVNetIPSplit(ip, ipParts) != 4 || DRAVNetIPSplit(mask, maskParts) != 4) {
        UPDT_LIB_LOG("Failed to get dhcp config value of Guest Net");
        return 0;
    }
    // The network after the wireless bridge's own.
    const uint32_t m = Packed(maskParts);
    const uint32_t net = (Packed(ipParts) + ~m + 1) & m;
    char gateway[20], first[20], last[20];
    Dotted(net + 1, gateway);
    Dotted(net + 2, first);
    Dotted(net + ~m - 1, last);

    DRAV_DHCP_SERVER_CONF conf;
    memset(&conf, 0, sizeof conf);
    (void)qlibc::CopyCut(conf.szIf, "gbr");
    (void)qlibc::CopyCut(conf.szTag, "gbr");
    (void)qlibc::CopyCut(conf.szNetmask, mask);
    conf.leaseTime = 86400;
    (void)qlibc::CopyCut(conf.szRangeStart, first);
    (void)qlibc::CopyCut(conf.szRangeEnd, last);
    (void)qlibc::CopyCut(conf.szDNS1, gateway);
    (void)qlibc::CopyCut(conf.szGateway, gateway);
    // The settings are written whether the server runs or not; the switch keeps
    // what it was (off when there was none). One call, so that a run cut short
    // never leaves a switch this step did not mean for the run again to read.
    char enable[8] = {0};
    const bool on = QLIBCFileGetKeyValue(kDhcpInfo, "enable", enable, sizeof enable, 0) > 0 &&
                    strcmp(enable, "yes") == 0;
    (void)DRAVNetDHCPServerConfWrite(&conf, on ? 1 : 0);

    // In a bridge file that is already there only the address and mask are set; the full
    // configuration below is for a bridge without one.
    if (QLIBCFileIsRegular(kGuestBridge) == 1) {
        SetGuestKey("IPADDR", gateway);
        SetGuestKey("NETMASK", mask);
        return 0;
    }
    DRAV_NET_IP_CONF ipConf;
    memset(&ipConf, 0, sizeof ipConf);
    ipConf.blStatic = 1;
    ipConf.blOnBoot = 0;
    (void)qlibc::CopyCut(ipConf.szIP, gateway);
    (void)qlibc::CopyCut(ipConf.szMask, mask);
    DRAV_NET_BRIDGE_CONF bridge;
    memset(&bridge, 0, sizeof bridge);
    bridge.type = 3;
    (void)qlibc::CopyCut(bridge.szIf, "gbr");
    (void)qlibc::CopyCut(bridge.szPartner, "gwlan");
    if (DRAVNetBridgeConfSet(&ipConf, &bridge) < 0) UPDT_LIB_LOG("Failed to set ifcfg-gbr");
    return 0;
}
