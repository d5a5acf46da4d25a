// What the service identifier modules share.
#pragma once

#include "core/cxx/log.h"
#include "drav_service.h"

namespace drav::serviceid {

// The model's capability keys.
inline constexpr const char kDefaults[] = "/etc.defaults/dravinfo.conf";

}  // namespace drav::serviceid
