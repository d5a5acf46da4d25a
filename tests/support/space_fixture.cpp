/*
 * Provides arrays, block devices and space files for storage tests. Mirror and VolumeOnMd only
 * build values in memory, CreateMirror and MdMembers go through the RAID library, and the others
 * write files at fixed places in the sandbox.
 */
#include "support/space_fixture.h"

#include <algorithm>

#include "core/cxx/owners.h"
#include "include/drav_raid.h"
#include "support/files.h"

namespace testsupport {

// Describes a complete mirror: each member is in sync and the active count equals the disk count.
// Two members get the slots "0" and "1".
MdArray Mirror(int number, const std::vector<std::string> &members) {
    MdArray a;
    a.number = number;
    a.kernelLevel = 1;
    a.raidDisks = a.activeDisks = static_cast<int>(members.size());
    int slot = 0;
    for (const auto &m : members) a.members.push_back({m, "in_sync", std::to_string(slot++)});
    return a;
}

const char kSystemPartitions[] = "1 256 4980480 253\n2 4980736 4194304 253\n";

bool CreateMirror(const char *path, const std::vector<std::string> &members) {
    qlibc::SzListPtr disks(QLIBCSzListAlloc(512));
    for (const auto &m : members) QLIBCSzListPush(qlibc::InOut(disks), m.c_str());
    RAID_CREATE_SPEC req = {};
    req.path = path;
    req.level = DRAV_RAID_LEVEL_1;
    req.raidDevices = static_cast<int>(members.size());
    // The request borrows the list; disks keeps owning it and frees it on return.
    req.disks = disks.get();
    req.resync = 1;
    return DRAVRaidCreate(&req) == 0;
}

std::vector<std::string> MdMembers(const char *path) {
    RAID_INFO *raw = nullptr;
    std::vector<std::string> v;
    // An array that cannot be read gives an empty list, the same as one without members.
    if (DRAVRaidInfoGet(path, &raw) != 1) return v;
    for (const RAID_DISK *d = raw->disks; d != nullptr; d = d->next) v.push_back(d->path);
    DRAVRaidInfoFree(raw);
    // Sorting makes the result independent of the order of the slots. It goes by text, so
    // "/dev/sda10" comes before "/dev/sda2".
    std::sort(v.begin(), v.end());
    return v;
}

// The path needs a slash, and its last part names the fixture folder: "/dev/sdx" has its size in
// "/.machine-fixture/md/sdx/size". Devices with the same last part would share one size.
void AddBlockDevice(const std::string &path, uint64_t bytes) {
    MakeDirs(path.substr(0, path.rfind('/')));
    WriteFile(path, "");
    // The size request of the sandbox answers from the device's fixture folder.
    const std::string dir = "/.machine-fixture/md/" + path.substr(path.rfind('/') + 1);
    MakeDirs(dir);
    WriteFile(dir + "/size", std::to_string(bytes) + "\n");
}

// Gives one space element without a root around it, so the texts of several volumes can be joined.
std::string VolumeOnMd(int md, int volume) {
    const std::string dev = "/dev/md" + std::to_string(md);
    const std::string ref = "/volume" + std::to_string(volume);
    return "<space path=\"" + dev + "\" reference=\"" + ref + "\"><device><raid path=\"" + dev +
           "\" uuid=\"u" + std::to_string(md) + "\" level=\"raid1\"/></device><reference>" +
           "<volume path=\"" + ref + "\" dev_path=\"" + dev + "\"/></reference></space>\n";
}

void WriteSpaceMap(const std::string &xml) {
    MakeDirs("/tmp/space");
    WriteFile("/tmp/space/space_mapping.xml", xml);
}

void WriteBuildFile(int pid, int n, const std::string &content) {
    MakeDirs("/tmp/space");
    WriteFile("/tmp/space/space_building_" + std::to_string(pid) + "_" + std::to_string(n),
              content);
}

}  // namespace testsupport
