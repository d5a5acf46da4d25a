// What the power schedule's modules share.
#pragma once

#include "drav_power.h"

namespace drav::power {

inline constexpr const char kConfFile[] = "/etc/power_sched.conf";

// The section name of a kind: "Power On schedule" or "Power Off schedule".
const char *KindName(int kind);

// The weekday mask of a time moved by dayIndex days less one (0 the day before,
// 1 the same day, 2 the day after); only the seven weekday bits move.
int RotateMask(int mask, int dayIndex);

// Whether the model uses the CDC ACM device ("support_acm" "yes" in any case).
bool SupportAcm();

}  // namespace drav::power
