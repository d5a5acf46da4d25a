// What the walks of qlibc::dirs share.
#pragma once

#include <string_view>

namespace qlibc::dirs {

// One component of a path: not empty, not "." or "..", no '/'.
inline bool IsPlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace qlibc::dirs
