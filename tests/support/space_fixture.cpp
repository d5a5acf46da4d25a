#include "support/space_fixture.h"

#include <sys/stat.h>
#include <sys/vfs.h>

#include <linux/magic.h>

#include "support/drav_fixture.h"
#include "support/files.h"

namespace testsupport {

namespace {

constexpr const char kFixture[] = "/.machine-fixture";

std::string Name(const std::string &path) {
    return path.substr(path.rfind('/') + 1);
}

void SizeAnswer(const std::string &device, uint64_t bytes) {
    std::string dir = std::string(kFixture) + "/md/" + Name(device);
    MakeDirs(dir);
    WriteFile(dir + "/size", std::to_string(bytes) + "\n");
}

void CoverSysBlockOnce() {
    struct statfs fs;
    if (statfs("/sys/block", &fs) == 0 && fs.f_type == TMPFS_MAGIC) return;
    CoverWithTmpfs("/sys/block");
}

}  // namespace

void AddMdArray(const MdArray &a) {
    const std::string dev = "/dev/md" + std::to_string(a.number);
    AddBlockDevice(dev, a.bytes);
    const std::string dir = std::string(kFixture) + "/md/md" + std::to_string(a.number);
    WriteFile(dir + "/array_info", "major_version 1\nminor_version 2\nlevel " +
                                       std::to_string(a.kernelLevel) + "\nraid_disks " +
                                       std::to_string(a.raidDisks) + "\nsize 1024\n");
    WriteFile(dir + "/sync_status", std::to_string(a.sync[0]) + " " + std::to_string(a.sync[1]) +
                                        " " + std::to_string(a.sync[2]) + "\n");
    CoverSysBlockOnce();
    const std::string md = "/sys/block/md" + std::to_string(a.number) + "/md";
    MakeDirs(md);
    for (const MdMember &m : a.members) {
        MakeDirs(md + "/dev-" + m.name);
        WriteFile(md + "/dev-" + m.name + "/state", m.state + "\n");
        WriteFile(md + "/dev-" + m.name + "/slot", m.slot + "\n");
    }
}

void AddBlockDevice(const std::string &path, uint64_t bytes) {
    MakeDirs(path.substr(0, path.rfind('/')));
    WriteFile(path, "");
    SizeAnswer(path, bytes);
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
