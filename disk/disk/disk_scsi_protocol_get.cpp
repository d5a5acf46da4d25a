/*
 * Tells a disk's protocol from sysfs: 2 for "ssp", 1 for "sata", and 0 for any other text, no
 * match or an unreadable file.
 */
#include <cstring>
#include <string>

#include "core/cxx/small_file.h"
#include "disk/disk/disk_internal.h"

int DRAVDiskSCSIProtocolGet(const char *szDev) {
    if (szDev == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    std::string pattern = "/sys/class/sas_device/end_device-*/device/target*/*/block:" +
                          qlibc::names::GlobEscape(drav::disk::SkipDevPrefix(szDev));
    qlibc::Glob g;
    if (g.Run(pattern.c_str(), GLOB_ONLYDIR) != 0 || g.Count() == 0) return 0;
    std::string dir = g.Path(0);
    // Cuts ".../end_device-0:1/device/target..." back to ".../end_device-0:1", the directory whose
    // protocol file is read next.
    dir = dir.substr(0, dir.find("/device/"));
    std::string line;
    if (qlibc::FirstLine((dir + "/target_port_protocols").c_str(), &line, 31) !=
        qlibc::FirstLineIs::kRead)
        return 0;
    if (strcmp(line.c_str(), "ssp") == 0) return 2;
    if (strcmp(line.c_str(), "sata") == 0) return 1;
    return 0;
}
