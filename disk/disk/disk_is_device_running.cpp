#include <cstring>
#include <string>

#include "disk/disk/disk_internal.h"

int DRAVDiskIsDeviceRunning(const char *szPath) {
    // Only "/dev/<name>": a name holding '/' would lead elsewhere in sysfs.
    if (szPath == nullptr || !drav::disk::StartsWith(szPath, "/dev/") ||
        strchr(szPath + 5, '/') != nullptr || szPath[5] == '\0')
        return 0;
    std::string state = std::string("/sys/block/") + (szPath + 5) + "/device/state";
    qlibc::FilePtr fp(fopen(state.c_str(), "re"));
    char line[64];
    if (fp == nullptr || fgets(line, sizeof(line), fp.get()) == nullptr) return 0;
    return drav::disk::StartsWith(line, "running") ? 1 : 0;
}
