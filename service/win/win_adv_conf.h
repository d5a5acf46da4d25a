// The advanced Samba options: where they live and the keys of their record.
#pragma once

#include "service/win/win_internal.h"

namespace drav::win {

// Their section in smbinfo.conf and its pair format when written.
inline constexpr const char kAdvSection[] = "global";
inline constexpr const char kAdvPairFormat[] = "    %s=%s\n";

}  // namespace drav::win
