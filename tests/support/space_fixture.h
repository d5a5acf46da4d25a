// Storage spaces of a simulated appliance: md arrays that the kernel reports
// (answers of the sandbox's md requests and their sysfs members), block
// devices of a given size, the space map and the files that programs building
// spaces leave behind.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct MdMember {
    std::string name;   // e.g. "sda5"
    std::string state;  // sysfs state: "in_sync", "faulty", "spare" ...
    std::string slot;   // a number or "none"
};

struct MdArray {
    int number = 2;
    int kernelLevel = 1;  // md level: 0, 1, 5, 6, 10, -1 (linear)
    int raidDisks = 2;
    std::vector<MdMember> members;
    uint64_t bytes = 1 << 20;
    uint64_t sync[3] = {0, 0, 0};  // scheduled or running, done, total
};

// "/dev/md<N>" running with the given members (sysfs below /sys/block, which
// is covered with a tmpfs on first use).
void AddMdArray(const MdArray &array);
// A block device node (a plain file) whose size request answers bytes.
void AddBlockDevice(const std::string &path, uint64_t bytes);
// "/tmp/space/space_mapping.xml".
void WriteSpaceMap(const std::string &xml);
// "/tmp/space/space_building_<pid>_<n>" with the given lines.
void WriteBuildFile(int pid, int n, const std::string &content);

}  // namespace testsupport
