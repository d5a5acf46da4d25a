// Stand-ins of the LVM tools that keep one state file, kLvmState, so that a
// removal really changes what the next tool prints. Its lines:
//   pv <device> <group name, or - for none>
//   vg <name> <uuid> <size> <free> <extent size>
//   lv <group name> <volume name> <uuid> <size>
// vgs, pvs, lvs, lvm (pvscan) print or do what the library asks of them;
// pvremove drops the device's line, vgremove the group with its volumes
// (its PVs stay, in no group), lvremove the volume. Every call is logged
// like every stand-in's (support/appliance.h).
#pragma once

#include <string>

namespace testsupport {

inline constexpr const char *kLvmState = "/tmp/lvm/state";

void InstallLvmTools(const std::string &state);

}  // namespace testsupport
