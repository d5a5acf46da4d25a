#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "storage/lvm/lvm_internal.h"

namespace {

constexpr char kMapperDir[] = "/dev/mapper";

// The names of the device-mapper entries of group number ("vg<number>-..."),
// the directory closed again before any is removed.
std::vector<std::string> MapperEntries(int number) {
    std::vector<std::string> names;
    std::string prefix = "vg" + std::to_string(number) + "-";
    const auto each = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        if (std::string_view(m.name).starts_with(prefix)) names.emplace_back(m.name);
        return false;
    };
    if (!qlibc::dirs::EachEntryInRootDir(kMapperDir, each))
        QLIBC_LOG(LOG_ERR, "Failed to opendir %s, errno=%m", kMapperDir);
    return names;
}

// Removes the device-mapper entries of group number.
void RemoveMapperEntries(int number) {
    const std::vector<std::string> names = MapperEntries(number);
    // What the mapper says is not looked at: the entry goes either way.
    for (const std::string &name : names) {
        (void)drav::lvm::Run({"/sbin/dmsetup", "remove", drav::lvm::kEnd, name});
        (void)unlink((std::string(kMapperDir) + "/" + name).c_str());
    }
}

}  // namespace

void DRAVLvmRemoveDev(const char *szVgPath) {
    if (szVgPath == nullptr || !std::string_view(szVgPath).starts_with("/dev/vg")) return;
    int number = 0;
    if (sscanf(szVgPath, "/dev/vg%d", &number) != 1) {
        QLIBC_LOG(LOG_ERR, "Failed to parse '%s'", szVgPath);
    } else {
        RemoveMapperEntries(number);
    }
    // Only one group directory of "/dev" is removed recursively.
    if (!drav::lvm::IsGroupDir(szVgPath) || !drav::lvm::RemoveDevEntry(szVgPath))
        QLIBC_LOG(LOG_ERR, "Failed to rm -rf '%s'", szVgPath);
}
