#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/names.h"
#include "core/dirs/dirs_internal.h"

namespace qlibc::dirs {
namespace {

using Judge = FunctionRef<Verdict(const Met &m, const struct stat &st)>;

// One removal: what each directory it stands in still holds back. Every
// entry is removed from a directory checked to lie in the tree still, so that
// a folder moved out of it meanwhile (or one above it) is left whole where it
// went; without a judge, everything in the tree goes.
class Remover {
  public:
    explicit Remover(Judge judge) : judge_(judge) {}

    bool Run(int dirFd, const char *szName) {
        const auto entry = [this](const Met &m, FirstError *pFirst) { return Entry(m, pFirst); };
        const auto unopened = [this](const Met &m, int err, FirstError *pFirst) {
            Unopened(m, err, pFirst);
        };
        const auto entered = [this](const Met &m, int fd, FirstError *pFirst) {
            return Entered(m, fd, pFirst);
        };
        const auto left = [this](const Met &m, int fd, FirstError *pFirst) { Left(m, fd, pFirst); };
        const auto elsewhere = [this](const Met &m, FirstError *pFirst) {
            Keep(m.depth, EXDEV, pFirst);
        };
        return Walk(dirFd, szName,
                    {.entry = entry,
                     .unopened = unopened,
                     .entered = entered,
                     .left = left,
                     .elsewhere = elsewhere});
    }

  private:
    // A directory being emptied: whether something in it stays, and the
    // entries that go only with it.
    struct Level {
        bool kept = false;
        std::vector<std::string> later;
    };

    Level &At(size_t depth) {
        if (levels_.size() <= depth) levels_.resize(depth + 1);
        return levels_[depth];
    }

    // Something in the directory whose entries are at depth stays (err noted).
    void Keep(size_t depth, int err, FirstError *pFirst) {
        At(depth).kept = true;
        pFirst->Note(err);
    }

    // The directory dir, whose entries are at depth, still in the tree: the
    // walk's top entry itself, or below it by as many levels as the walk went
    // down. Else its entries are kept (errno noted).
    bool InTree(int dir, size_t depth, FirstError *pFirst) {
        if (depth <= 1 || StillBelow(dir, depth - 1, top_)) return true;
        Keep(depth, errno, pFirst);
        return false;
    }

    // The entry unlinked, where it is; a directory is entered (true).
    bool Entry(const Met &m, FirstError *pFirst) {
        if (judge_) {
            struct stat st;
            if (fstatat(m.dir, m.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) Keep(m.depth, errno, pFirst);
                return false;
            }
            switch (judge_(m, st)) {
                case Verdict::kKeep:
                    Keep(m.depth, ENOTEMPTY, pFirst);
                    return false;
                case Verdict::kWithDir:
                    At(m.depth).later.emplace_back(m.name);
                    return false;
                case Verdict::kRemove:
                    break;
            }
            if (S_ISDIR(st.st_mode)) return true;
        } else if (m.type == DT_DIR) {
            return true;
        }
        if (!InTree(m.dir, m.depth, pFirst)) return false;
        if (unlinkat(m.dir, m.name, 0) == 0 || errno == ENOENT) return false;
        // Linux refuses unlink on a directory with EISDIR: a listing without
        // kinds needs no stat.
        if (errno == EISDIR && !judge_) return true;
        Keep(m.depth, errno, pFirst);
        return false;
    }

    // An entry that did not open as a directory: a link or a file swapped in
    // is removed as the entry it is, unless a judge saw a directory there.
    void Unopened(const Met &m, int err, FirstError *pFirst) {
        if (err == ENOENT) return;
        if ((err != ELOOP && err != ENOTDIR) || judge_) {
            Keep(m.depth, err == ELOOP || err == ENOTDIR ? ENOTEMPTY : err, pFirst);
            return;
        }
        if (!InTree(m.dir, m.depth, pFirst)) return;
        if (unlinkat(m.dir, m.name, 0) != 0 && errno != ENOENT) Keep(m.depth, errno, pFirst);
    }

    // A directory entered, open as fd: the one judged, and the top's id kept.
    bool Entered(const Met &m, int fd, FirstError *pFirst) {
        At(m.depth + 1) = {};
        if (m.depth == 0 && !IdOf(fd, &top_)) {
            Keep(1, errno, pFirst);
            return false;
        }
        if (!judge_) return true;
        struct stat st;
        if (fstat(fd, &st) != 0) {
            Keep(m.depth + 1, errno, pFirst);
            return false;
        }
        if (S_ISDIR(st.st_mode) && judge_(m, st) == Verdict::kRemove) return true;
        Keep(m.depth + 1, ENOTEMPTY, pFirst);
        return false;
    }

    // A directory done (m.dir the one above, fd its own): when nothing in it
    // stays, the entries that go with it, then its own entry.
    void Left(const Met &m, int fd, FirstError *pFirst) {
        const size_t depth = m.depth + 1;
        Level done = std::move(At(depth));
        At(depth) = {};
        if (m.dir < 0) return;  // moved away: left where it went
        if (done.kept) {
            At(m.depth).kept = true;
            return;
        }
        if (!done.later.empty() && !InTree(fd, depth, pFirst)) {
            At(m.depth).kept = true;
            return;
        }
        for (const std::string &name : done.later)
            if (!RemoveTree(fd, name.c_str())) {
                Keep(m.depth, errno, pFirst);
                return;
            }
        if (!InTree(m.dir, m.depth, pFirst)) return;
        if (judge_) {
            // Only the directory emptied: another swapped in at its name stays.
            struct stat at, own;
            if (fstatat(m.dir, m.name, &at, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) Keep(m.depth, errno, pFirst);
                return;
            }
            if (fstat(fd, &own) != 0 || at.st_dev != own.st_dev || at.st_ino != own.st_ino) {
                Keep(m.depth, ENOTEMPTY, pFirst);
                return;
            }
        }
        if (unlinkat(m.dir, m.name, AT_REMOVEDIR) == 0 || errno == ENOENT) return;
        if (errno == ENOTDIR && !judge_)
            Unopened(m, ENOTDIR, pFirst);
        else
            Keep(m.depth, errno, pFirst);
    }

    Judge judge_;
    DirId top_;
    std::vector<Level> levels_;  // by the depth of the entries they hold
};

}  // namespace

bool RemoveTree(int dirFd, const char *szName) {
    return RemoveTree(dirFd, szName, {});
}

bool RemoveTree(int dirFd, const char *szName, Judge judge) {
    if (szName == nullptr || !names::IsComponent(szName)) {
        errno = EINVAL;
        return false;
    }
    return Remover(judge).Run(dirFd, szName);
}

}  // namespace qlibc::dirs
