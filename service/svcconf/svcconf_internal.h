// What the service description modules share.
#pragma once

#include <string>
#include <string_view>

#include "drav_service.h"

namespace drav::svcconf {

inline constexpr const char kSystemDir[] = "/usr/drav/etc/services.d";
inline constexpr const char kPackageDir[] = "/usr/local/etc/services.d";

// The text without the blanks (spaces and tabs) around it.
std::string_view Trim(std::string_view text);
// Letters, digits, '_', '-' and '.', and not empty.
bool IsSectionName(std::string_view name);
// Cuts "section:key" at its first ':' with empty pieces skipped (strtok's way);
// false unless two pieces exist.
bool SplitKey(const char *text, std::string *pSection, std::string *pKey);

}  // namespace drav::svcconf
