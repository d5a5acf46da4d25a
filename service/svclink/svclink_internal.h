// What the service link modules share.
#pragma once

#include <source_location>

#include "core/cxx/log.h"
#include "drav_service.h"

namespace drav::svclink {

inline constexpr const char kLinkDir[] = "/var/services";
inline constexpr const char kHomesLink[] = "/var/services/homes";
inline constexpr const char kInfo[] = "/etc/dravinfo.conf";
inline constexpr const char kDefaults[] = "/etc.defaults/dravinfo.conf";

// The service's row, with its current place when the link can be read; -1 (an
// id outside the table) logs "<file>(<line>)[<code>] Failed to get service
// info" at the caller's place.
int SettingFor(SERV_SHARE_ID id, DRAV_SERVICE_INFO *pServ,
               std::source_location where = std::source_location::current());

// 1 when the key of the live settings is "yes" (any case), else 0.
int InfoKeyIsYes(const char *szKey);

}  // namespace drav::svclink
