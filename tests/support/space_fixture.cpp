#include "support/space_fixture.h"

#include "support/files.h"

namespace testsupport {

MdArray Mirror(int number, const std::vector<std::string> &members) {
    MdArray a;
    a.number = number;
    a.kernelLevel = 1;
    a.raidDisks = a.activeDisks = static_cast<int>(members.size());
    int slot = 0;
    for (const auto &m : members) a.members.push_back({m, "in_sync", std::to_string(slot++)});
    return a;
}

void AddBlockDevice(const std::string &path, uint64_t bytes) {
    MakeDirs(path.substr(0, path.rfind('/')));
    WriteFile(path, "");
    // The size request of the sandbox answers from the device's fixture folder.
    const std::string dir = "/.machine-fixture/md/" + path.substr(path.rfind('/') + 1);
    MakeDirs(dir);
    WriteFile(dir + "/size", std::to_string(bytes) + "\n");
}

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
