/*
 * Mounts an empty tmpfs over one directory and, when that directory is /etc, writes a minimal
 * passwd and group into it. The steps run in order and the first failure ends the call with its
 * text. Nothing is undone then, so the mount may remain with only part of its files.
 */
#include "sandbox/hermetic.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace sandbox {

namespace {

// The accounts of an otherwise empty "/etc": the names that tools turn into
// numbers and back (chown root, ls -l) still resolve.
constexpr struct {
    const char *name;
    const char *content;
    mode_t mode;
} kEtcBase[] = {
    {"passwd", "root:x:0:0:root:/root:/bin/sh\n", 0644},
    {"group", "root:x:0:\n", 0644},
};

std::string Failed(const char *what, const std::string &path, int e) {
    return std::string(what) + " " + path + ": " + strerror(e);
}

}  // namespace

std::string LayHermetic(const std::string &root, const std::string &dir) {
    // Dropping the leading slash keeps dir below root: "/r" and "/etc" give "/r/etc", while an
    // empty root gives "/etc".
    const std::string at = root + "/" + std::filesystem::path(dir).relative_path().string();
    std::error_code ec;
    std::filesystem::create_directories(at, ec);
    if (ec && !std::filesystem::is_directory(at)) return Failed("mkdir", at, ec.value());
    if (mount("tmpfs", at.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return Failed("mount tmpfs on", at, errno);
    // Compared without root and after normalising, so "/usr/../etc" counts as /etc too.
    if (std::filesystem::path(dir).lexically_normal() != "/etc") return "";
    for (const auto &f : kEtcBase) {
        const std::string path = at + "/" + f.name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, f.mode);
        if (fd < 0) return Failed("create", path, errno);
        const size_t n = strlen(f.content);
        bool whole = write(fd, f.content, n) == static_cast<ssize_t>(n);
        // Saved before close can overwrite errno; a close error is reported only if the write was
        // whole.
        int e = errno;
        if (close(fd) != 0 && whole) {
            whole = false;
            e = errno;
        }
        if (!whole) return Failed("write", path, e);
    }
    return "";
}

}  // namespace sandbox
