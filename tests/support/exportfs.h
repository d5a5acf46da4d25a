// The NFS server's own reader of "/etc/exports" in tests: "exportfs -r" parses
// the file (the files of "/etc/exports.d" are cleared first, so that only the
// test's file counts) and notes each export in "/var/lib/nfs/etab". Inside the
// sandbox no NFS server runs in the test's network namespace, so nothing
// reaches a kernel export table; the export directories must exist.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

inline constexpr const char *kExportfs = "/usr/sbin/exportfs";

// Empty when exportfs can run, else why a test must skip.
std::string ExportfsMissing();

// What the NFS server read of "/etc/exports".
struct ExportfsRead {
    bool ok = false;                // exportfs exited with 0: every line parsed
    std::string why;                // its status and messages when it did not
    std::vector<std::string> etab;  // the exports as it noted them, one client a line
};
ExportfsRead ExportfsReadExports();

}  // namespace testsupport
