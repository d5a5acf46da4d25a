// What the power schedule's modules share.
#pragma once

#include "drav_power.h"

namespace drav::power {

inline constexpr const char kConfFile[] = "/etc/power_sched.conf";

// The section name of a kind: "Power On schedule" or "Power Off schedule".
const char *KindName(int kind);

}  // namespace drav::power
