#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "disk/disk/disk_internal.h"

extern char **environ;

namespace {

// The first line (up to 255 bytes) that the program writes to its standard
// output. It runs without a shell, so a disk name reaches it as one argument
// and nothing else; its standard error goes to the null device.
bool FirstOutputLine(const char *const argv[], std::string *pLine) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc =
        posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char *const *>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    // Read to the end, so that the child never blocks on a full pipe.
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (out.size() < 256) out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    size_t eol = out.find('\n');
    *pLine = out.substr(0, std::min<size_t>(eol, 255));
    return true;
}

// The next field of the line, split at runs of blanks and tabs.
std::string NextField(const std::string &line, size_t *pAt) {
    size_t start = line.find_first_not_of(" \t", *pAt);
    if (start == std::string::npos) {
        *pAt = line.size();
        return "";
    }
    size_t end = line.find_first_of(" \t", start);
    if (end == std::string::npos) end = line.size();
    *pAt = end;
    return line.substr(start, end - start);
}

}  // namespace

long long RCPartitionConfigs(int partNum, const char *szDiskPath, unsigned long long *pStart,
                             int *pType) {
    if (partNum <= 0 || szDiskPath == nullptr) return -1;
    std::string option = "-N" + std::to_string(partNum);
    std::string device = std::string("/dev/") + drav::disk::SkipDevPrefix(szDiskPath);
    const char *argv[] = {"/sbin/sfdisk", "-l", "-uS", option.c_str(), device.c_str(), nullptr};
    std::string line;
    if (!FirstOutputLine(argv, &line) || line.empty()) return -1;

    size_t at = 0;
    (void)NextField(line, &at);  // the device
    std::string start = NextField(line, &at);
    std::string size = NextField(line, &at);
    std::string type = NextField(line, &at);
    // The type must be followed by a blank: a line that ends with it is cut short.
    if (type.empty() || at >= line.size()) return -1;
    if (pStart != nullptr) *pStart = strtoull(start.c_str(), nullptr, 10);
    if (pType != nullptr) *pType = static_cast<int>(strtol(type.c_str(), nullptr, 16));
    return static_cast<long long>(strtoull(size.c_str(), nullptr, 10));
}
