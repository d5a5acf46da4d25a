/*
 * Clears the network, DHCP and hostapd settings of the wireless interface and its bridges, unless
 * kDefaultsFile has support_pci_wifi set to yes. Results are ignored, so the step returns 0 in
 * every case.
 */
#include <cstdio>

#include "updater/configupdate/steps_internal.h"

using namespace updt::steps;

int UpdateRemoveWifiConf(void) {
    if (IsYes(kDefaultsFile, "support_pci_wifi")) return 0;
    char path[1024];
    // Missing files do not matter: the model has no wireless card to set up.
    for (const char *netif : {"wlan0", "lbr0", "br0"}) {
        snprintf(path, sizeof path, "/etc/sysconfig/network-scripts/ifcfg-%s", netif);
        (void)UnlinkIfPresent(path);
    }
    // The wired interface keeps its file and loses only the BRIDGE key, as the files of both
    // bridges, lbr0 and br0, were removed above.
    snprintf(path, sizeof path, "/etc/sysconfig/network-scripts/ifcfg-%s", "eth0");
    (void)QLIBCFileRemoveKey(path, "BRIDGE");
    (void)UnlinkIfPresent("/usr/drav/etc/pci-wireless.info");
    snprintf(path, sizeof path, "/etc/dhcpd/dhcpd-%s-%s.info", "lbr0", "lbr0");
    (void)UnlinkIfPresent(path);
    snprintf(path, sizeof path, "/etc/dhcpd/dhcpd-%s-%s.conf", "lbr0", "lbr0");
    (void)UnlinkIfPresent(path);
    snprintf(path, sizeof path, "/etc/hostapd/hostapd-%s.info", "wlan0");
    (void)UnlinkIfPresent(path);
    snprintf(path, sizeof path, "/etc/hostapd/hostapd-%s.conf", "wlan0");
    (void)UnlinkIfPresent(path);
    return 0;
}
