/*
 * Runs the real exportfs on the test's exports file and returns its status with the table it
 * wrote. Call ExportfsMissing first and skip the test if it gives a reason.
 */
#include "support/exportfs.h"

#include <unistd.h>

#include <filesystem>

#include "support/child.h"
#include "support/files.h"

namespace testsupport {

std::string ExportfsMissing() {
    if (access(kExportfs, X_OK) != 0)
        return std::string(kExportfs) + " is not installed (Debian package nfs-kernel-server)";
    return "";
}

ExportfsRead ExportfsReadExports() {
    constexpr const char *kEtab = "/var/lib/nfs/etab";
    std::filesystem::remove_all("/etc/exports.d");
    MakeDirs("/var/lib/nfs");
    // Emptied beforehand so that exports noted by an earlier run cannot pass for this one's; the
    // table is read back even when exportfs fails.
    WriteFile(kEtab, "");
    ChildResult r = RunChild({kExportfs, "-r"});
    ExportfsRead read;
    read.ok = r.status == 0;
    if (!read.ok) read.why = "exportfs exited with " + std::to_string(r.status) + ": " + r.err;
    read.etab = ReadLines(kEtab);
    return read;
}

}  // namespace testsupport
