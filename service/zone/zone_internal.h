// What the time-zone modules share.
#pragma once

namespace drav::zone {

inline constexpr const char kZoneDir[] = "/usr/share/zoneinfo/Timezone/";
inline constexpr const char kClock[] = "/etc/sysconfig/clock";
inline constexpr const char kInfo[] = "/etc/dravinfo.conf";

}  // namespace drav::zone
