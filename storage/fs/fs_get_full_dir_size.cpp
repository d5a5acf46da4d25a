#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <utility>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "storage/storage_internal.h"

namespace {

// The tree a sum keeps to. A share's user may point a link anywhere ("/",
// /proc, another share): what a link leads to is summed only when it lies
// below the top, and each directory once however many links lead to it.
// Every check is made on the descriptor that is read, so a link swapped in
// between changes nothing.
class SizedTree {
  public:
    explicit SizedTree(int top) {
        struct stat st;
        if (fstat(top, &st) == 0) seen_.emplace(st.st_dev, st.st_ino);
        hasTop_ = PathOf(top, &top_);
        if (top_ == "/") top_.clear();  // every path lies below it
    }

    // Whether what is open as fd, reached through a link, lies below the top
    // (by the kernel's path of it; one longer than the kernel gives is not).
    bool Holds(int fd) const {
        std::string path;
        return hasTop_ && PathOf(fd, &path) &&
               qlibc::PathIsAtOrBelow(path.c_str(), top_.c_str(), top_.size());
    }

    // Whether the directory just entered, open as fd, is summed: not summed
    // before, and an entry of a directory summed (its ".." is one) or below
    // the top as Holds finds it.
    bool Admit(int fd) {
        struct stat st, up;
        if (fstat(fd, &st) != 0 || seen_.contains({st.st_dev, st.st_ino})) return false;
        const qlibc::Fd parent(openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        const bool below = (parent.Ok() && fstat(parent.Get(), &up) == 0 &&
                            seen_.contains({up.st_dev, up.st_ino})) ||
                           Holds(fd);
        if (below) seen_.emplace(st.st_dev, st.st_ino);
        return below;
    }

  private:
    static bool PathOf(int fd, std::string *pPath) {
        char path[PATH_MAX];
        const ssize_t n = readlink(qlibc::proc::FdPath(fd).c_str(), path, sizeof(path));
        if (n <= 0 || static_cast<size_t>(n) >= sizeof(path)) return false;
        pPath->assign(path, static_cast<size_t>(n));
        return true;
    }

    std::set<std::pair<dev_t, ino_t>> seen_;
    std::string top_;
    bool hasTop_ = false;
};

}  // namespace

uint64_t DRAVFSGetFullDirSize(const char *szDirPath) {
    if (szDirPath == nullptr || szDirPath[0] == '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    struct stat st;
    if (stat(szDirPath, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return QLIBC_FAIL_AS(drav::storage::kErrBadDir, 0);
    }
    qlibc::Fd top(open(szDirPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!top.Ok()) return 0;
    SizedTree tree(top.Get());
    // What the pattern "*" matches, links followed as far as the tree goes:
    // no name beginning with '.'; the regular files summed, the directories
    // entered.
    uint64_t total = 0;
    const auto entry = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
        if (m.name[0] == '.') return false;
        if (fstatat(m.dir, m.name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISLNK(st.st_mode)) {
            const qlibc::Fd to(openat(m.dir, m.name, O_PATH | O_CLOEXEC));
            if (!to.Ok() || fstat(to.Get(), &st) != 0) return false;
            if (S_ISREG(st.st_mode) && !tree.Holds(to.Get())) return false;
        }
        if (S_ISREG(st.st_mode)) total += static_cast<uint64_t>(st.st_size);
        return S_ISDIR(st.st_mode);
    };
    // A directory gone or closed to the walk is not summed, as the pattern
    // would not have found it.
    const auto unopened = [](const qlibc::dirs::Met &, int, qlibc::dirs::FirstError *) {};
    const auto entered = [&](const qlibc::dirs::Met &, int fd, qlibc::dirs::FirstError *) {
        return tree.Admit(fd);
    };
    const qlibc::dirs::WalkJob job{.entry = entry, .unopened = unopened, .entered = entered};
    if (!qlibc::dirs::WalkIn(top.Get(), job, {.follow = true})) {
        QLIBC_LOG(LOG_ERR, "Failed to read the folders of %s, %m", szDirPath);
        return QLIBC_FAIL_AS(QLIBC_E_READ, 0);
    }
    return total;
}
