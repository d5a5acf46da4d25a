// Stand-ins of the LVM tools over one state file, kLvmState, so that what one
// tool changes is what the next one prints. Its lines:
//   pv <device> <group name, or - for none>
//   vg <name> <uuid> <size> <free> <extent size>
//   lv <group name> <volume name> <uuid> <size>
//   inactive <group name>
// The readers answer what the library asks of them: vgs the group list, a
// group's PVs or its volumes; pvs the PV list or the volume map; lvs a
// volume's UUID; lvm pvscan does nothing. The changing tools: pvcreate adds
// its device in no group; vgextend puts the PV in its group (status 5 for a
// group that does not exist), whose size and free space grow by the device's
// size (the size request's answer, 0 without one); lvextend -l100%VG gives the
// volume its group's free space (status 5 while the group is deactivated; no
// other size is modelled); vgchange -an and -ay deactivate and activate a
// group (-ay alone: every group); pvremove drops the device, vgremove the
// group with its volumes (its PVs stay, in no group), lvremove the volume.
// Every call is logged like every stand-in's (support/appliance.h).
#pragma once

#include <cstdint>
#include <string>

#include "support/appliance.h"

namespace testsupport {

inline constexpr const char *kLvmState = "/tmp/lvm/state";

// Installs the tools; the state starts as given (empty: no LVM at all).
void InstallLvmTools(Appliance &appliance, const std::string &state = "");
// Replaces the state.
void SetLvmState(const std::string &state);

// One line of the state, to build one to seed or to compare with.
std::string LvmPv(const std::string &device, const std::string &group = "-");
std::string LvmVg(const std::string &name, const std::string &uuid, uint64_t size, uint64_t free,
                  uint64_t extentSize = 4194304);
std::string LvmLv(const std::string &group, const std::string &name, const std::string &uuid,
                  uint64_t size);

}  // namespace testsupport
