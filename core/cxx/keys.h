// The file of the system's key material: built-in keys and salts that an
// installation may replace by key="value" lines. Data written under one set of
// values reads back only under the same set.
#pragma once

namespace qlibc::keys {

inline constexpr const char *kKeyMaterialFile = "/etc.defaults/dravcrypt.conf";

}  // namespace qlibc::keys
