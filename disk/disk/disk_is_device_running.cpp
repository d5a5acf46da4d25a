#include <cstring>
#include <string>

#include "core/cxx/small_file.h"
#include "disk/disk/disk_internal.h"

int DRAVDiskIsDeviceRunning(const char *szPath) {
    // Only "/dev/<name>": a name holding '/' would lead elsewhere in sysfs.
    if (szPath == nullptr || !std::string_view(szPath).starts_with("/dev/") ||
        strchr(szPath + 5, '/') != nullptr || szPath[5] == '\0')
        return 0;
    std::string state = std::string("/sys/block/") + (szPath + 5) + "/device/state";
    std::string line;
    if (qlibc::FirstLine(state.c_str(), &line, 63) != qlibc::FirstLineIs::kRead) return 0;
    return std::string_view(line.c_str()).starts_with("running") ? 1 : 0;
}
