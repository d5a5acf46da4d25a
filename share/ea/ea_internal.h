// What the side-file path modules share.
#pragma once

#include <string>
#include <string_view>

#include "core/cxx/log.h"
#include "drav_share.h"

namespace drav::ea {

// The longest result of a path function, without its NUL.
inline constexpr size_t kPathMax = 4096;

// The directories hidden from users, in this order.
inline constexpr const char *kHiddenDirs[] = {"@eaDir", "@tmp"};

// The path with one trailing "/" dropped.
std::string WithoutSlash(const char *szPath);
// The directory part with its "/" ("" without one) and the last component.
std::string_view DirPart(std::string_view path);
std::string_view LastPart(std::string_view path);
// The whole result into out when it fits with its NUL; 0xC300 else.
int Give(const std::string &result, char *szOut, int cbOut, size_t limit = kPathMax);

}  // namespace drav::ea
