// The name-service switch: where user and group look-ups go.
#pragma once

namespace drav::nss {

inline constexpr const char kNsswitch[] = "/etc/nsswitch.conf";
inline constexpr const char kNsswitchDefaults[] = "/etc.defaults/nsswitch.conf";

// szFirst off the three account lines, then szService set to blEnable on them;
// with blEnable 1, szFirst put back after it. 0, or -1 at the first failure.
int SwitchService(const char *szService, const char *szFirst, int blEnable);

}  // namespace drav::nss
