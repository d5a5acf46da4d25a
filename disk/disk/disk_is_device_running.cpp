#include <cstring>
#include <string>

#include "core/cxx/small_file.h"
#include "disk/disk/disk_internal.h"

int DRAVDiskIsDeviceRunning(const char *szPath) {
    // Only "/dev/<name>": a name holding '/' would lead elsewhere in sysfs.
    if (szPath == nullptr || !drav::disk::StartsWith(szPath, "/dev/") ||
        strchr(szPath + 5, '/') != nullptr || szPath[5] == '\0')
        return 0;
    std::string state = std::string("/sys/block/") + (szPath + 5) + "/device/state";
    std::string line;
    if (qlibc::FirstLine(state.c_str(), &line, 63) != qlibc::FirstLineIs::kRead) return 0;
    return drav::disk::StartsWith(line.c_str(), "running") ? 1 : 0;
}
