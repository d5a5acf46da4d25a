// The kernel's mount table as the appliance shows it. This kernel cannot show
// the appliance's mount option "corrupt" nor its "fuseblk" and "aufs" mounts,
// so when the directory kMachineFixtureDir holds a file "mounts" that file
// stands for "/proc/mounts"; without one the real table answers.
#pragma once

#include <string>

#pragma GCC visibility push(default)

namespace qlibc::platform {

struct MountTableOps {
    // The path of the file that holds the table's lines.
    std::string (*path)();
};

// The table in force (see core/platform/seam.h).
const MountTableOps &MountTable();

}  // namespace qlibc::platform

#pragma GCC visibility pop
