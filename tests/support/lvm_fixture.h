// The LVM tools of a simulated appliance as shell stand-ins that keep their
// state in files under "/tmp/lvm", so that what the operations change is what
// the readers answer afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "support/appliance.h"

namespace testsupport {

// vgs answers the group list "/tmp/lvm/vgs" ("  name|uuid|sizeB|freeB|extentB"),
// a group's PV names ("pvs.<group>") and volumes ("lvs.<group>",
// "  name|uuid|size"); pvs the PV list ("pvs"). pvcreate adds its device to the
// PV list; vgextend adds the PV to its group, whose size and free space grow by
// the device's size (the size request's answer); lvextend -l100%VG gives a
// volume the group's free space, refused (status 5) while the group is
// deactivated; vgchange -an and -ay deactivate and activate a group
// ("inactive.<group>"). Every call is logged as the other stand-ins' are.
void InstallLvmTools(Appliance &appliance);
// One group of one volume "lv" (size bytes) on the PVs.
void LvmGroup(const std::string &name, const std::string &uuid, uint64_t size,
              const std::string &pvs, uint64_t lvSize);

}  // namespace testsupport
