#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "storage/storage_internal.h"

namespace {

using DirId = std::pair<dev_t, ino_t>;

// The names of the directory open as fd that the pattern "*" matches: none
// beginning with '.'. Read through a descriptor of its own, closed again.
std::vector<std::string> Names(int fd) {
    std::vector<std::string> names;
    qlibc::DirPtr dir(qlibc::dirs::ListingOf(fd));
    if (!dir) return names;
    while (const struct dirent *e = readdir(dir.get()))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    return names;
}

// Sums the regular files of the directory open as fd, then of each directory
// below it. Links are followed; a directory already on the way down (a link
// back up) is not entered again, so a loop cannot recurse without end. The
// walk holds one descriptor per level.
uint64_t SumBelow(int fd, std::set<DirId> *pOnPath) {
    uint64_t total = 0;
    std::vector<std::string> subdirs;
    for (const std::string &name : Names(fd)) {
        struct stat st;
        if (fstatat(fd, name.c_str(), &st, 0) != 0) continue;
        if (S_ISREG(st.st_mode))
            total += static_cast<uint64_t>(st.st_size);
        else if (S_ISDIR(st.st_mode))
            subdirs.push_back(name);
    }
    for (const auto &name : subdirs) {
        qlibc::Fd sub(openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        struct stat st;
        if (!sub.Ok() || fstat(sub.Get(), &st) != 0) continue;
        DirId id{st.st_dev, st.st_ino};
        if (!pOnPath->insert(id).second) continue;
        total += SumBelow(sub.Get(), pOnPath);
        pOnPath->erase(id);
    }
    return total;
}

}  // namespace

uint64_t DRAVFSGetFullDirSize(const char *szDirPath) {
    if (szDirPath == nullptr || szDirPath[0] == '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    struct stat st;
    if (stat(szDirPath, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return QLIBC_FAIL_AS(drav::storage::kErrBadDir, 0);
    }
    qlibc::Fd top(open(szDirPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.Ok() || fstat(top.Get(), &st) != 0) return 0;
    std::set<DirId> onPath{{st.st_dev, st.st_ino}};
    return SumBelow(top.Get(), &onPath);
}
