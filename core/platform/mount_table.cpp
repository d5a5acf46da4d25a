#include "core/platform/mount_table.h"

#include <unistd.h>

#include "core/platform/seam.h"

namespace qlibc::platform {
namespace {

constexpr char kProcMounts[] = "/proc/mounts";

std::string RealPath() {
    return kProcMounts;
}

std::string FixtureMounts() {
    std::string file = FixturePath("mounts");
    return access(file.c_str(), F_OK) == 0 ? file : kProcMounts;
}

const MountTableOps kReal = {RealPath};
const MountTableOps kFixture = {FixtureMounts};
constinit Seam<MountTableOps> g_seam(kReal, &kFixture);

}  // namespace

const MountTableOps &MountTable() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
