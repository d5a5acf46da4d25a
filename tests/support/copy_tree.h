// The small tree that copy and move tests plant: files of their own modes two
// levels deep with owners and past times, a link, and the side files of an ext
// volume in their golden forms.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

// The owner and past access and modification times of the path (not followed).
void SetStamp(const std::string &path, long long at, uid_t uid = 1026, gid_t gid = 101);
// Two levels of files with their own modes, an owner and past times, an empty
// file, and a link that a copy leaves out. With fatNames a name that FAT forbids.
void PlantTree(const std::string &top, bool fatNames = false);
// A golden stream file of tests/share/ea_stream by name.
std::string Golden(const std::string &name);
// The tree's side files on an ext volume: both streams of a.txt and the
// directory form of sub with its ".cover".
void PlantSideFiles(const std::string &top);

}  // namespace testsupport
