/*
 * Finds the file system id of a path or of an open descriptor. Both ways need statfs or fstatfs to
 * succeed, then let the test fixture override the kernel's answer, and otherwise translate the
 * magic number. Without a fixture an ext4 volume therefore comes back as DRAV_FS_EXT3.
 */
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/paths.h"
#include "core/platform/seam.h"
#include "storage/storage_internal.h"

namespace {

// Under the machine fixture, lines "<mount path> <id>" of its "fstype" file give
// that id at and below the mount (the longest mount wins), so that a tmpfs of a
// test can play another kind of volume. -1: no line covers the path.
int FixtureFsType(const char *szPath) {
    // Without a fixture the callers go on to the magic number.
    if (!qlibc::platform::MachineFixturePresent()) return -1;
    std::string path = szPath != nullptr ? szPath : "";
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd)) == nullptr) return -1;
        // Fixture mounts are matched against absolute paths: "a/b" in "/volume1" becomes
        // "/volume1/a/b", and an empty or null path stands for the working directory.
        path = path.empty() ? std::string(cwd) : std::string(cwd) + "/" + path;
    }
    int id = -1;
    size_t best = 0;
    (void)qlibc::file::ReadLines(
        qlibc::platform::FixturePath("fstype").c_str(), [&](std::string_view line) {
            std::string text(line);
            // Splitting at the last blank lets a mount path hold spaces itself.
            size_t sp = text.find_last_of(" \t");
            if (sp == std::string::npos) return qlibc::file::Visit::kNext;
            std::string mount = text.substr(0, sp);
            while (mount.size() > 1 && mount.back() == '/') mount.pop_back();
            char *end = nullptr;
            long value = strtol(text.c_str() + sp + 1, &end, 10);
            // No digits were read, so the line has no id and is skipped.
            if (end == text.c_str() + sp + 1) return qlibc::file::Visit::kNext;
            bool covers =
                mount == "/" || qlibc::PathIsAtOrBelow(path.c_str(), mount.c_str(), mount.size());
            // With ">=" a later line for the same mount replaces an earlier one.
            if (covers && mount.size() >= best) {
                best = mount.size();
                id = static_cast<int>(value);
            }
            return qlibc::file::Visit::kNext;
        });
    return id;
}

}  // namespace

int DRAVGetFSType(const char *szPath, int fUseWorkDir) {
    struct statfs st;
    bool ok = szPath != nullptr && statfs(szPath, &st) == 0;
    bool workDir = false;
    // Only a null or nonexistent path falls back to the working directory; another error, such as
    // EACCES, still gives -1. The null test comes first because errno means nothing when statfs
    // was not called.
    if (!ok && (szPath == nullptr || errno == ENOENT) && fUseWorkDir) {
        if (statfs(".", &st) != 0) {
            QLIBC_LOG_OP(LOG_ERR, "DRAVGetFSType", " statfs failed");
            return -1;
        }
        ok = true;
        workDir = true;
    }
    if (!ok) return -1;
    // Null makes the fixture look at the working directory as well, matching the statfs(".")
    // above.
    int fixed = FixtureFsType(workDir ? nullptr : szPath);
    if (fixed >= 0) return fixed;
    return drav::storage::FsIdFromMagic(static_cast<unsigned long>(st.f_type));
}

namespace drav::storage {

// The descriptor gives the real type; szPath serves only the fixture lookup.
int FsTypeOfOpen(int fd, const char *szPath) {
    struct statfs st;
    if (fstatfs(fd, &st) != 0) return -1;
    const int fixed = FixtureFsType(szPath);
    if (fixed >= 0) return fixed;
    return FsIdFromMagic(static_cast<unsigned long>(st.f_type));
}

}  // namespace drav::storage
