// What the snapshot-origin modules share.
#pragma once

#include "storage/space/space_internal.h"

namespace drav::space::snaporg {

inline constexpr const char kDmsetup[] = "/sbin/dmsetup";
inline constexpr const char kMarker[] = "/tmp/snap-origin-module-init";

// Runs dmsetup with the arguments and, when table is given, the table on its
// standard input; true when it exited with 0.
bool Dmsetup(std::initializer_list<const char *> args, const char *table = nullptr);

// The target table of the device at its size now.
std::string Table(const char *szDev);

}  // namespace drav::space::snaporg
