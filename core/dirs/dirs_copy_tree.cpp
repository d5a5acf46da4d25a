#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/names.h"
#include "core/cxx/owners.h"
#include "core/dirs/dirs_internal.h"

namespace qlibc::dirs {
namespace {

// Where the first copy of a file with more than one link went: its directory
// below the copy's top, its name and its inode.
struct FirstCopy {
    std::string dir, name;
    ino_t ino;
};

// The copy's side of the walk: the directory that matches the source's
// deepest, each directory's source status until its entries are in, and the
// copies of the files linked more than once.
class TreeCopy {
  public:
    TreeCopy(int dstDir, const char *szDstName) : dst_(dstDir), dstDir_(dstDir), top_(szDstName) {}

    bool Entry(const Met &m, FirstError *pFirst) {
        const char *szTo = m.depth == 0 ? top_.c_str() : m.name;
        struct stat st;
        if (fstatat(m.dir, m.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            pFirst->Note(errno);
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (mkdirat(dst_.Cur(), szTo, 0700) == 0) return true;
            pFirst->Note(errno);
            return false;
        }
        if (S_ISREG(st.st_mode))
            CopyFile(m, szTo, pFirst);
        else
            CopySpecial(m, szTo, st, pFirst);
        return false;
    }

    bool Entered(const Met &m, int fd, FirstError *pFirst) {
        const char *szTo = m.depth == 0 ? top_.c_str() : m.name;
        // Before the listing changes its access time.
        struct stat st {};
        const bool stated = fstat(fd, &st) == 0;
        if (!stated) pFirst->Note(errno);
        const bool down = stated && dst_.Down(szTo);
        if (stated && !down) pFirst->Note(errno);
        levels_.push_back({st, down});
        if (down) rel_.push_back(szTo);
        return down;
    }

    void Left(const Met &, int fd, FirstError *pFirst) {
        const auto [st, down] = levels_.back();
        levels_.pop_back();
        if (!down) return;
        rel_.pop_back();
        if (!KeepAttributes(
                {.fd = dst_.Cur()},
                {.owner = &st, .mode = st.st_mode & 07777, .attrsFrom = fd, .times = &st}))
            pFirst->Note(errno);
        if (!dst_.Up()) pFirst->Note(errno);
    }

  private:
    // A regular file; a second name of a file met before becomes a link to
    // its copy, as cp -a keeps it.
    void CopyFile(const Met &m, const char *szTo, FirstError *pFirst) {
        struct stat st;
        if (fstatat(m.dir, m.name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_nlink > 1) {
            const auto seen = copies_.find({st.st_dev, st.st_ino});
            if (seen != copies_.end()) {
                if (!LinkTo(seen->second, szTo)) pFirst->Note(errno);
                return;
            }
        }
        if (!CopyFileNew(m.dir, m.name, dst_.Cur(), szTo, &st)) {
            pFirst->Note(errno);
            return;
        }
        if (st.st_nlink <= 1) return;
        struct stat made;
        if (fstatat(dst_.Cur(), szTo, &made, AT_SYMLINK_NOFOLLOW) != 0) {
            pFirst->Note(errno);
            return;
        }
        copies_[{st.st_dev, st.st_ino}] = {Rel(), szTo, made.st_ino};
    }

    // A link to the copy made first, checked to be that file still.
    bool LinkTo(const FirstCopy &first, const char *szTo) {
        const Fd dir(OpenBelow(dstDir_, first.dir));
        if (!dir.Ok()) return false;
        const Fd file(openat(dir.Get(), first.name.c_str(), kEntryFlags));
        struct stat st;
        if (!file.Ok() || fstat(file.Get(), &st) != 0) return false;
        if (st.st_ino != first.ino) {
            errno = ESTALE;
            return false;
        }
        return linkat(file.Get(), "", dst_.Cur(), szTo, AT_EMPTY_PATH) == 0 ||
               (errno == ENOENT && linkat(dir.Get(), first.name.c_str(), dst_.Cur(), szTo, 0) == 0);
    }

    // A link as a link, another kind (FIFO, socket, device) made anew.
    void CopySpecial(const Met &m, const char *szTo, const struct stat &st, FirstError *pFirst) {
        if (S_ISLNK(st.st_mode)) {
            std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
            const ssize_t n = readlinkat(m.dir, m.name, target.data(), target.size());
            if (n < 0 || static_cast<size_t>(n) >= target.size()) {
                pFirst->Note(n < 0 ? errno : ENAMETOOLONG);
                return;
            }
            target.resize(static_cast<size_t>(n));
            if (symlinkat(target.c_str(), dst_.Cur(), szTo) != 0) {
                pFirst->Note(errno);
                return;
            }
        } else if (mknodat(dst_.Cur(), szTo, st.st_mode & (S_IFMT | 0700), st.st_rdev) != 0) {
            pFirst->Note(errno);
            return;
        }
        // Made here, so never a link of someone else's; a link's own mode is none.
        const mode_t mode = S_ISLNK(st.st_mode) ? static_cast<mode_t>(-1) : st.st_mode & 07777;
        if (!KeepAttributes({.dir = dst_.Cur(), .name = szTo},
                            {.owner = &st, .mode = mode, .times = &st}))
            pFirst->Note(errno);
    }

    // The deepest directory of the copy, as a path below dstDir.
    std::string Rel() const {
        std::string rel;
        for (const std::string &part : rel_) rel += (rel.empty() ? "" : "/") + part;
        return rel;
    }

    Trail dst_;
    int dstDir_;
    std::string top_;
    std::vector<std::pair<struct stat, bool>> levels_;
    std::vector<std::string> rel_;
    std::map<std::pair<dev_t, ino_t>, FirstCopy> copies_;
};

}  // namespace

bool CopyTreeAt(int srcDir, const char *srcName, int dstDir, const char *dstName) {
    if (srcName == nullptr || dstName == nullptr || !names::IsComponent(srcName) ||
        !names::IsComponent(dstName)) {
        errno = EINVAL;
        return false;
    }
    struct stat st;
    if (fstatat(dstDir, dstName, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    if (errno != ENOENT) return false;
    TreeCopy copy(dstDir, dstName);
    const auto entry = [&](const Met &m, FirstError *pFirst) { return copy.Entry(m, pFirst); };
    const auto entered = [&](const Met &m, int fd, FirstError *pFirst) {
        return copy.Entered(m, fd, pFirst);
    };
    const auto left = [&](const Met &m, int fd, FirstError *pFirst) { copy.Left(m, fd, pFirst); };
    return Walk(srcDir, srcName, {.entry = entry, .entered = entered, .left = left});
}

}  // namespace qlibc::dirs
