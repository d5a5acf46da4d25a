// What every fuzz target shares: the input written as the file its reader takes.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The bytes as the whole content of the file at szPath; false when it cannot be written.
inline bool WriteInput(const char *szPath, const uint8_t *data, size_t size) {
    int fd = open(szPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    (void)close(fd);
    return ok;
}

inline bool WriteText(const char *szPath, std::string_view text, mode_t mode = 0644) {
    if (!WriteInput(szPath, reinterpret_cast<const uint8_t *>(text.data()), text.size()))
        return false;
    return chmod(szPath, mode) == 0;
}

// Every directory of the path, as "mkdir -p" makes them.
inline void MakeDirs(const std::string &path) {
    for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        (void)mkdir(path.substr(0, at).c_str(), 0755);
        if (at == std::string::npos) break;
    }
}

// A stand-in of a tool that prints the file szOutput whatever it is asked.
inline bool InstallPrinter(const char *szTool, const char *szOutput) {
    std::string dir(szTool);
    MakeDirs(dir.substr(0, dir.rfind('/')));
    (void)unlink(szTool);
    return WriteText(szTool, "#!/bin/sh\nexec cat " + std::string(szOutput) + "\n", 0755);
}

// A few users and groups whose caches build, for readers that look names up.
inline void InstallAccounts() {
    MakeDirs("/usr/drav/etc/private");
    (void)WriteText("/etc/passwd",
                    "root:x:0:0::/root:/bin/sh\nAlice:x:1026:100::/home/Alice:/bin/sh\n"
                    "bob:x:1027:100::/home/bob:/bin/sh\n");
    (void)WriteText("/etc/shadow", "root:!:1:0:99999:7:::0\nAlice:!:1:0:99999:7:::0\n", 0600);
    (void)WriteText("/etc/dravuser.conf", "");
    (void)WriteText("/etc/dravappprivilege.conf", "");
    (void)WriteText("/usr/drav/etc/private/smbpasswd", "", 0600);
    (void)WriteText("/etc/group", "users:x:100:Alice,bob\nstaff:x:101:Alice\n");
    (void)WriteText("/etc/group_desc", "");
}

// The input cut at each line that is kSeparator alone: the parts in order, as
// many as there are (the last one runs to the end).
inline constexpr std::string_view kSeparator = "%%\n";
inline std::vector<std::string> Parts(const uint8_t *data, size_t size) {
    std::string_view all(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at = 0; at + kSeparator.size() <= all.size();) {
        if ((at == 0 || all[at - 1] == '\n') &&
            all.compare(at, kSeparator.size(), kSeparator) == 0) {
            parts.emplace_back(all.substr(from, at - from));
            at += kSeparator.size();
            from = at;
        } else {
            ++at;
        }
    }
    parts.emplace_back(all.substr(from));
    return parts;
}

}  // namespace fuzz
