#include <cstring>
#include <string>

#include "disk/disk/disk_internal.h"

int DRAVDiskIsMvSocDriver(const char *szDev) {
    if (szDev == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameter");
        return -1;
    }
    if (QLIBCINFOSupportSas()) return 0;
    std::string pattern = "/sys/block/" + qlibc::names::GlobEscape(drav::disk::BaseName(szDev)) +
                          "/device/../../scsi_host/host*/proc_name";
    qlibc::Glob g;
    int rc = g.Run(pattern.c_str());
    if (rc == GLOB_NOMATCH) return 0;
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "Can't get sata chip name from pattern %s", pattern.c_str());
        return -1;
    }
    static constexpr char kMarvell[] = "mvSata\n";
    for (size_t i = 0; i < g.Count(); ++i) {
        qlibc::FilePtr fp(fopen(g.Path(i), "re"));
        if (fp == nullptr) {
            QLIBC_LOG(LOG_ERR, "can't open %s", g.Path(i));
            continue;
        }
        char line[16] = {};
        if (fgets(line, sizeof(line), fp.get()) == nullptr) continue;
        // The start of the driver's name, its line end included; an empty line
        // names no driver.
        size_t len = strlen(line);
        if (len > 0 && len < sizeof(kMarvell) && strncmp(line, kMarvell, len) == 0) return 1;
    }
    return 0;
}
