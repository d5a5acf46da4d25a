// What the PPPoE modules share.
#pragma once

namespace drav::pppoe {

inline constexpr const char kConf[] = "/etc/ppp/pppoe.conf";
inline constexpr const char kSecrets[] = "/etc/ppp/pap-secrets";
inline constexpr const char kModule[] = "service_pppoe";

// Runs one of the PPPoE scripts ("/usr/sbin/adsl-start", "/usr/sbin/adsl-stop")
// without a shell, its output on the null device: its exit status, or -1 when
// it could not run or did not exit.
int RunScript(const char *szPath);

}  // namespace drav::pppoe
