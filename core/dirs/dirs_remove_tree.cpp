#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/names.h"
#include "core/dirs/dirs_internal.h"

namespace qlibc::dirs {
namespace {

// A directory on the way down: its name in the one above, what it was when
// entered, and its subdirectories still to remove.
struct Level {
    std::string name;
    DirId id;
    std::vector<std::string> dirs;
    size_t next = 0;
};

// An entry that did not open as a directory: a link or a file swapped in is
// removed as the entry it is.
void RemoveNonDir(int dirFd, const char *szName, int openErr, FirstError *pFirst) {
    if (openErr == ENOENT) return;
    if (openErr != ELOOP && openErr != ENOTDIR) {
        pFirst->Note(openErr);
        return;
    }
    if (unlinkat(dirFd, szName, 0) != 0 && errno != ENOENT) pFirst->Note(errno);
}

// The emptied directory's entry removed from the directory above it.
void RemoveDir(int dirFd, const char *szName, FirstError *pFirst) {
    if (unlinkat(dirFd, szName, AT_REMOVEDIR) == 0 || errno == ENOENT) return;
    if (errno == ENOTDIR)
        RemoveNonDir(dirFd, szName, ENOTDIR, pFirst);
    else
        pFirst->Note(errno);
}

// Read once, through a descriptor of its own: everything but a directory
// unlinked at once, the directories kept for the walk. Nothing is read
// again, so an entry that stays is met once.
void List(int fd, Level *pLevel, FirstError *pFirst) {
    DirPtr dir(ListingOf(fd));
    if (!dir) {
        pFirst->Note(errno);
        return;
    }
    for (;;) {
        errno = 0;
        const struct dirent *e = readdir(dir.get());
        if (e == nullptr) {
            if (errno != 0) pFirst->Note(errno);
            return;
        }
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (e->d_type == DT_DIR) {
            pLevel->dirs.emplace_back(e->d_name);
            continue;
        }
        if (unlinkat(fd, e->d_name, 0) == 0 || errno == ENOENT) continue;
        // Linux refuses unlink on a directory with EISDIR: a listing without
        // kinds needs no stat.
        if (errno == EISDIR)
            pLevel->dirs.emplace_back(e->d_name);
        else
            pFirst->Note(errno);
    }
}

class Walk {
  public:
    Walk(int top, FirstError *pFirst) : top_(top), first_(pFirst) {}

    void Remove(const char *szName) {
        Fd fd(OpenEntry(top_, szName));
        if (!fd.Ok()) return RemoveNonDir(top_, szName, errno, first_);
        if (!Enter(&fd, szName)) return;
        while (!levels_.empty()) {
            Level &level = levels_.back();
            if (level.next < level.dirs.size()) {
                const std::string name = level.dirs[level.next++];
                Fd child(OpenEntry(cur_.Get(), name.c_str()));
                if (!child.Ok())
                    RemoveNonDir(cur_.Get(), name.c_str(), errno, first_);
                else
                    (void)Enter(&child, name);
                continue;
            }
            Climb();
        }
    }

  private:
    // The directory open as fd entered below the current one and read.
    bool Enter(Fd *pFd, const std::string &name) {
        DirId id;
        if (!IdOf(pFd->Get(), &id)) {
            first_->Note(errno);
            return false;
        }
        // Another file system mounted inside stays whole, as with
        // --one-file-system.
        if (!levels_.empty() && !SameMount(id, levels_.front().id)) {
            first_->Note(EXDEV);
            return false;
        }
        levels_.push_back({name, id, {}, 0});
        cur_.Reset(pFd->Release());
        List(cur_.Get(), &levels_.back(), first_);
        return true;
    }

    // The emptied current directory removed from the one above, which
    // becomes the current one.
    void Climb() {
        if (levels_.size() == 1) {
            cur_.Reset();
            RemoveDir(top_, levels_.front().name.c_str(), first_);
            levels_.clear();
            return;
        }
        Fd up(OpenUp(cur_.Get(), levels_[levels_.size() - 2].id));
        if (up.Ok()) {
            cur_.Reset(up.Release());
            RemoveDir(cur_.Get(), levels_.back().name.c_str(), first_);
            levels_.pop_back();
            return;
        }
        first_->Note(errno);
        // Moved meanwhile: this branch is left where it went, and the walk
        // goes on from the deepest directory still where it was.
        levels_.pop_back();
        Reenter();
    }

    // Down again from the top by the names recorded, each directory checked
    // to be the one met before; the levels from the first that is not are
    // given up.
    void Reenter() {
        cur_.Reset();
        int at = top_;
        Fd fd;
        size_t depth = 0;
        for (; depth < levels_.size(); ++depth) {
            Fd next(OpenEntry(at, levels_[depth].name.c_str()));
            DirId id;
            if (!next.Ok() || !IdOf(next.Get(), &id) || !SameDir(id, levels_[depth].id)) break;
            fd.Reset(next.Release());
            at = fd.Get();
        }
        if (depth < levels_.size()) first_->Note(ESTALE);
        levels_.resize(depth);
        cur_.Reset(fd.Release());
    }

    int top_;
    FirstError *first_;
    std::vector<Level> levels_;
    Fd cur_;  // the deepest level's directory
};

}  // namespace

bool RemoveTree(int dirFd, const char *szName) {
    if (szName == nullptr || !names::IsComponent(szName)) {
        errno = EINVAL;
        return false;
    }
    FirstError first;
    Walk(dirFd, &first).Remove(szName);
    errno = first.err;
    return first.err == 0;
}

}  // namespace qlibc::dirs
