// Storage spaces of a simulated appliance: block devices of a given size (the
// sandbox's answer to the size request), the space map and the files that
// programs building spaces leave behind. md arrays come from md_fixture.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/md_fixture.h"

namespace testsupport {

// A RAID 1 array of the members, all in sync.
MdArray Mirror(int number, const std::vector<std::string> &members);
// Partitions 1 and 2 of layout 7 on a RAID model, as the partitioning
// stand-in keeps them ("N start size type" lines).
extern const char kSystemPartitions[];
// A RAID 1 of the members made through the mdadm stand-in (resync asked for),
// as a storage program makes one; false when the creation failed.
bool CreateMirror(const char *path, const std::vector<std::string> &members);
// The member paths of the array, sorted; none when it cannot be read.
std::vector<std::string> MdMembers(const char *path);
// A block device node (a plain file) whose size request answers bytes.
void AddBlockDevice(const std::string &path, uint64_t bytes);
// One space of the map: volume N on the md array M (RAID 1).
std::string VolumeOnMd(int md, int volume);
// "/tmp/space/space_mapping.xml".
void WriteSpaceMap(const std::string &xml);
// "/tmp/space/space_building_<pid>_<n>" with the given lines.
void WriteBuildFile(int pid, int n, const std::string &content);

}  // namespace testsupport
