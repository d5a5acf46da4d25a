/*
 * Tells whether a disk hangs on a host run by the mvSata driver, by globbing from the disk's sysfs
 * entry to the proc_name files of the hosts above it. The result is 1 on a match, 0 on none or on
 * a SAS model, and -1 for a null name or a failed glob.
 */
#include <cstring>
#include <string>

#include <string_view>

#include "core/cxx/paths.h"
#include "core/cxx/small_file.h"
#include "disk/disk/disk_internal.h"

int DRAVDiskIsMvSocDriver(const char *szDev) {
    if (szDev == nullptr) {
        QLIBC_LOG(LOG_ERR, "Bad parameter");
        return -1;
    }
    if (QLIBCINFOSupportSas()) return 0;
    // The name is escaped so that a '*' or '[' in it stays a plain character and only host* is a
    // wildcard.
    std::string pattern = "/sys/block/" + qlibc::names::GlobEscape(qlibc::CutLast(szDev).name) +
                          "/device/../../scsi_host/host*/proc_name";
    qlibc::Glob g;
    int rc = g.Run(pattern.c_str());
    if (rc == GLOB_NOMATCH) return 0;
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "Can't get sata chip name from pattern %s", pattern.c_str());
        return -1;
    }
    static constexpr std::string_view kMarvell = "mvSata";
    for (size_t i = 0; i < g.Count(); ++i) {
        std::string line;
        const qlibc::FirstLineIs read = qlibc::FirstLine(g.Path(i), &line, 15);
        if (read == qlibc::FirstLineIs::kNoFile) QLIBC_LOG(LOG_ERR, "can't open %s", g.Path(i));
        if (read != qlibc::FirstLineIs::kRead) continue;
        // The start of the driver's name, a cut one too; an empty line names no driver.
        line.resize(strlen(line.c_str()));
        // The driver's name must begin with the line, not the other way round: "mvS" matches,
        // "mvSata2" does not.
        if (!line.empty() && kMarvell.starts_with(line)) return 1;
    }
    return 0;
}
