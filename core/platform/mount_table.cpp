/*
 * Gives the path of the file to read mount lines from, looking for the fixture's "mounts" file
 * again at each call of the fixture table's function, so the path should not be kept.
 */
#include "core/platform/mount_table.h"

#include <unistd.h>

#include "core/cxx/fs.h"
#include "core/platform/seam.h"

namespace qlibc::platform {
namespace {

constexpr char kProcMounts[] = "/proc/mounts";

std::string RealPath() {
    return kProcMounts;
}

std::string FixtureMounts() {
    std::string file = FixturePath("mounts");
    return qlibc::Exists(file.c_str()) ? file : kProcMounts;
}

const MountTableOps kReal = {RealPath};
const MountTableOps kFixture = {FixtureMounts};
constinit Seam<MountTableOps> g_seam(kReal, &kFixture);

}  // namespace

const MountTableOps &MountTable() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
