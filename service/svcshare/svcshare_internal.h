// What the service share and placement modules share.
#pragma once

#include "core/cxx/log.h"
#include "drav_service.h"

namespace drav::svcshare {

inline constexpr const char kDatabase[] = "database";

}  // namespace drav::svcshare
