#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "storage/storage_internal.h"

uint64_t DRAVFSGetFullDirSize(const char *szDirPath) {
    if (szDirPath == nullptr || szDirPath[0] == '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    struct stat st;
    if (stat(szDirPath, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return QLIBC_FAIL_AS(drav::storage::kErrBadDir, 0);
    }
    qlibc::Fd top(open(szDirPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.Ok()) return 0;
    // What the pattern "*" matches, links followed: no name beginning with '.';
    // the regular files summed, the directories entered.
    uint64_t total = 0;
    const auto entry = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        if (m.name[0] == '.') return false;
        if (fstatat(m.dir, m.name, &st, 0) != 0) return false;
        if (S_ISREG(st.st_mode)) total += static_cast<uint64_t>(st.st_size);
        return S_ISDIR(st.st_mode);
    };
    // A directory gone or closed to the walk is not summed, as the pattern
    // would not have found it.
    const auto unopened = [](const qlibc::dirs::Met &, int, qlibc::dirs::FirstError *) {};
    const qlibc::dirs::WalkJob job{.entry = entry,
                                   .unopened = unopened,
                                   .entered = {},
                                   .left = {},
                                   .elsewhere = {},
                                   .unlisted = {}};
    if (!qlibc::dirs::WalkIn(top.Get(), job,
                             {.follow = true, .maxDepth = static_cast<size_t>(-1)})) {
        QLIBC_LOG(LOG_ERR, "Failed to read the folders of %s, %m", szDirPath);
        return QLIBC_FAIL_AS(QLIBC_E_READ, 0);
    }
    return total;
}
