// What the service description modules share.
#pragma once

#include <string>
#include <string_view>

#include "core/cxx/text.h"
#include "drav_service.h"

namespace drav::svcconf {

inline constexpr const char kSystemDir[] = "/usr/drav/etc/services.d";
inline constexpr const char kPackageDir[] = "/usr/local/etc/services.d";

// Letters, digits, '_', '-' and '.', and not empty.
bool IsSectionName(std::string_view name);
// Cuts "section:key" at its first ':' with empty pieces skipped (strtok's way);
// false unless two pieces exist.
bool SplitKey(const char *text, std::string *pSection, std::string *pKey);

}  // namespace drav::svcconf
