// What the firewall modules share.
#pragma once

#include "drav_service.h"

namespace drav::firewall {

inline constexpr const char kInfo[] = "/etc/dravinfo.conf";
inline constexpr const char kDefaults[] = "/etc.defaults/dravinfo.conf";
inline constexpr const char kRuleDir[] = "/etc/firewall";
inline constexpr const char kScript[] = "/usr/drav/etc/rc.d/S01iptables.sh";

// 1 when the model supports what the key of the defaults names: its value "yes" in
// any case, or no such key (or no key at all); else 0.
int SupportKeyIsYes(const char *szKey);
// Pushes "%d" or "%d-%d" for every item of a port list; the protocol of the last
// item (0 unless 1, 2 or 3) into *pProtocol. 0, or -1.
int PortTexts(const DRAV_SERVICE_CONF_PORT *pPorts, QLIBSZLIST **ppList, int *pProtocol);

}  // namespace drav::firewall
