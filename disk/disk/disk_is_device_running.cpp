/*
 * Reads the device's state in sysfs and gives 1 when it starts with "running"; a bad path, an
 * unreadable file and another state all give 0.
 */
#include <string>

#include "core/cxx/log.h"
#include "core/cxx/names.h"
#include "core/cxx/small_file.h"
#include "disk/disk/disk_internal.h"

int DRAVDiskIsDeviceRunning(const char *szPath) {
    // Only "/dev/<name>", the name one entry: "..", "." or a '/' would lead elsewhere in sysfs.
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(std::string_view(szPath).starts_with("/dev/"),
                         "szPath begins \"/dev/\"") ||
        !qlibc::names::IsDevName(szPath + 5))
        return 0;
    // A partition has no entry directly under /sys/block, so /dev/sda1 gives 0 even while sda
    // runs.
    std::string state = std::string("/sys/block/") + (szPath + 5) + "/device/state";
    std::string line;
    if (qlibc::FirstLine(state.c_str(), &line, 63) != qlibc::FirstLineIs::kRead) return 0;
    return line.starts_with("running") ? 1 : 0;
}
