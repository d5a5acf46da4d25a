/*
 * Writes an array as plain files in two places: the answers to md requests under the fixture
 * directory and the attributes under "/sys/block". WriteMdArray mounts the tmpfs and then hands
 * over to WriteMdArrayFiles, which a process that finds the mount in place calls directly.
 * Removing an array deletes both directories.
 */
#include "support/md_fixture.h"

#include <filesystem>

#include "support/drav_fixture.h"
#include "support/files.h"

namespace testsupport {

namespace {

std::string FixtureDir(int number) {
    return "/.machine-fixture/md/md" + std::to_string(number);
}

}  // namespace

void CoverSysBlock() {
    // A second tmpfs on top would hide the arrays written so far.
    static bool s_covered = false;
    if (s_covered) return;
    CoverWithTmpfs("/sys/block");
    s_covered = true;
}

void WriteMdArray(const MdArray &a) {
    CoverSysBlock();
    WriteMdArrayFiles(a);
}

void RemoveMdArray(int number) {
    std::string md = "md" + std::to_string(number);
    // The error code keeps remove_all from throwing; an array that was never written is no error.
    std::error_code ec;
    std::filesystem::remove_all(FixtureDir(number), ec);
    std::filesystem::remove_all("/sys/block/" + md, ec);
}

// Only adds or overwrites files. To drop members, or to turn a running array into a stopped one,
// call RemoveMdArray first, or the old "dev-" directories and "array_info" remain.
void WriteMdArrayFiles(const MdArray &a) {
    std::string md = "md" + std::to_string(a.number);
    WriteFile("/dev/" + md, "");
    std::string fx = FixtureDir(a.number);
    MakeDirs(fx);
    if (a.running) {
        WriteFile(fx + "/array_info", "major_version " + std::to_string(a.sbMajor) +
                                          "\nminor_version " + std::to_string(a.sbMinor) +
                                          "\nlevel " + std::to_string(a.kernelLevel) + "\nsize " +
                                          std::to_string(a.sizeKiB) + "\nraid_disks " +
                                          std::to_string(a.raidDisks) + "\nactive_disks " +
                                          std::to_string(a.activeDisks) + "\nspare_disks " +
                                          std::to_string(a.spareDisks) + "\n");
    }
    WriteFile(fx + "/size", std::to_string(a.bytes) + "\n");
    WriteFile(fx + "/sync_status", std::to_string(a.sync[0]) + " " + std::to_string(a.sync[1]) +
                                       " " + std::to_string(a.sync[2]) + "\n");
    if (a.arrayStatus >= 0) WriteFile(fx + "/array_status", std::to_string(a.arrayStatus) + "\n");
    // 9 is the major number of md devices, so array 2 gives "9:2".
    WriteFile(fx + "/dev", "9:" + std::to_string(a.number) + "\n");
    std::string sys = "/sys/block/" + md + "/md";
    MakeDirs(sys);
    if (!a.componentSize.empty()) WriteFile(sys + "/component_size", a.componentSize);
    // Level -1 becomes "linear", any other number a "raid" word: 5 gives "raid5".
    WriteFile(sys + "/level", (a.kernelLevel == -1 ? std::string("linear")
                                                   : "raid" + std::to_string(a.kernelLevel)) +
                                  "\n");
    WriteFile(sys + "/array_state", a.arrayState + "\n");
    for (const MdMember &m : a.members) {
        std::string dir = sys + "/dev-" + m.name;
        MakeDirs(dir);
        WriteFile(dir + "/state", m.state + "\n");
        WriteFile(dir + "/slot", m.slot + "\n");
    }
}

// The errno goes into a file beside the answer, such as "size.errno", and lasts until
// RemoveMdArray deletes the directory.
void FailMdRequest(int number, const std::string &request, int err) {
    WriteFile(FixtureDir(number) + "/" + request + ".errno", std::to_string(err) + "\n");
}

}  // namespace testsupport
