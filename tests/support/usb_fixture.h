// External disks of a simulated appliance: device nodes that are plain files
// (their size answered by the md request fixture), the machine fixture's
// mount table with a real tmpfs at each mount point it lists (statfs stays
// real), and the device and GUID tables under "/tmp".
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// "/dev/<name>": a file whose first sector reads (signed as an MBR), and its
// size of sizeMiB through "/.machine-fixture/md/<name>/size"; sizeMiB 0
// leaves the size unreadable.
void ExternalDisk(const std::string &name, unsigned sizeMiB);
// Makes the disk a USB backup disk: an NTFS partition 1 at 16065 and the
// marker in sector 16064.
void MakeBackupDisk(const std::string &name);

// One line of the fixture's mount table "/.machine-fixture/mounts", and a
// tmpfs of sizeMiB at the mount point (none for sizeMiB 0: statfs fails).
struct Mount {
    std::string device, dir, type, options;
    unsigned sizeMiB = 4;
};
void MountTable(const std::vector<Mount> &mounts);

// Appends "name=value" lines to a table under "/tmp" ("usbtab", ...).
void TableLines(const std::string &table, const std::vector<std::string> &lines);

}  // namespace testsupport
