// What the share record modules share.
#pragma once

#include "core/cxx/log.h"
#include "drav_service.h"
#include "drav_share.h"

namespace drav::share {

// The model's capability keys.
inline constexpr const char kDefaults[] = "/etc.defaults/dravinfo.conf";

// Caseless (ASCII) equality with one of the reserved section names.
bool IsReservedSection(const char *szName);

}  // namespace drav::share
