#include <dirent.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/dirs/dirs_internal.h"

namespace qlibc::dirs {
namespace {

// A directory entered: its subdirectories still to enter.
struct Pending {
    std::vector<std::string> dirs;
    size_t next = 0;
};

class Walker {
  public:
    Walker(int top, const WalkJob &job, const WalkPlan &plan)
        : job_(job), plan_(plan), trail_(top, plan.follow) {}

    bool Entry(const char *szName) {
        const Met top{trail_.Cur(), szName, DT_UNKNOWN, 0};
        if (job_.entry(top, &first_)) Enter(top);
        Run();
        return Done();
    }

    bool In(int fd) {
        if (!IdOf(fd, &topId_)) {
            first_.Note(errno);
            return Done();
        }
        hasTopId_ = true;
        below_ = 1;
        pending_.emplace_back();
        List();
        Run();
        return Done();
    }

  private:
    bool Done() {
        errno = first_.err;
        return first_.err == 0;
    }

    void Run() {
        while (!pending_.empty()) {
            Pending &p = pending_.back();
            if (p.next == p.dirs.size()) {
                Leave();
                continue;
            }
            const std::string name = p.dirs[p.next++];
            Enter({trail_.Cur(), name.c_str(), DT_DIR, trail_.Depth() + below_});
        }
    }

    // The directory the job asked for entered and listed, unless it is on
    // another mount or (following links) on the way down already.
    void Enter(const Met &m) {
        if (m.depth >= plan_.maxDepth) return;
        Fd fd(trail_.Open(m.name));
        if (!fd.Ok()) {
            Unopened(m, errno);
            return;
        }
        DirId id;
        if (!IdOf(fd.Get(), &id)) {
            first_.Note(errno);
            return;
        }
        if (plan_.follow && OnTheWay(id)) return;
        if (!plan_.follow && (hasTopId_ || trail_.Depth() > 0) &&
            !SameMount(id, hasTopId_ ? topId_ : trail_.IdAt(1))) {
            if (job_.elsewhere)
                job_.elsewhere(m, &first_);
            else
                first_.Note(EXDEV);
            return;
        }
        // Never through a directory that has left the tree (it, or one above
        // it, moved elsewhere meanwhile): its descriptor would take the job
        // on where it went.
        if (!plan_.follow && !InTree(fd.Get())) {
            Unopened(m, errno);
            return;
        }
        trail_.Push(&fd, m.name, id);
        pending_.emplace_back();
        if (!job_.entered || job_.entered(m, trail_.Cur(), &first_)) List();
    }

    bool OnTheWay(const DirId &id) const {
        if (hasTopId_ && SameDir(id, topId_)) return true;
        for (size_t d = 1; d <= trail_.Depth(); ++d)
            if (SameDir(id, trail_.IdAt(d))) return true;
        return false;
    }

    // The deepest directory read whole, through a descriptor of its own, each
    // entry handed to the job; readdir's end with an errno is a failed listing.
    void List() {
        const size_t depth = trail_.Depth() + below_;
        DirPtr dir(ListingOf(trail_.Cur()));
        if (!dir) {
            Unlisted(depth - 1, errno);
            return;
        }
        std::vector<std::string> dirs;
        for (;;) {
            errno = 0;
            const struct dirent *e = readdir(dir.get());
            if (e == nullptr) {
                if (errno != 0) Unlisted(depth - 1, errno);
                break;
            }
            if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
            if (job_.entry({trail_.Cur(), e->d_name, e->d_type, depth}, &first_))
                dirs.emplace_back(e->d_name);
        }
        pending_.back().dirs = std::move(dirs);
    }

    void Unlisted(size_t depth, int err) {
        if (job_.unlisted)
            job_.unlisted(trail_.Cur(), depth, err, &first_);
        else
            first_.Note(err);
    }

    void Unopened(const Met &m, int err) {
        if (job_.unopened)
            job_.unopened(m, err, &first_);
        else
            first_.Note(err);
    }

    // The directory open as fd, to be the level below the deepest, lies as
    // far below the walk's top as the trail went down.
    bool InTree(int fd) const {
        if (hasTopId_) return StillBelow(fd, trail_.Depth() + 1, topId_);
        return trail_.Depth() == 0 || StillBelow(fd, trail_.Depth(), trail_.IdAt(1));
    }

    // Out of the deepest directory, into the one above.
    void Leave() {
        if (trail_.Depth() == 0) {  // the directory WalkIn was given
            pending_.pop_back();
            return;
        }
        const size_t depth = trail_.Depth();
        const std::string name = trail_.NameAt(depth);
        Fd left;
        const bool climbed = trail_.Up(&left);
        if (!climbed) first_.Note(errno);
        if (job_.left) {
            job_.left({climbed ? trail_.Cur() : -1, name.c_str(), DT_DIR, depth - 1 + below_},
                      climbed ? left.Get() : -1, &first_);
            // Each level given up with it leaves too, its jobs ended.
            for (size_t d = depth - 1; d > trail_.Depth(); --d)
                job_.left({-1, "", DT_DIR, d - 1 + below_}, -1, &first_);
        }
        pending_.resize(trail_.Depth() + below_);
    }

    const WalkJob &job_;
    const WalkPlan &plan_;
    Trail trail_;
    std::vector<Pending> pending_;
    FirstError first_;
    DirId topId_;
    bool hasTopId_ = false;
    size_t below_ = 0;  // 1 when the walk began inside its top (WalkIn)
};

}  // namespace

bool Walk(int dirFd, const char *szName, const WalkJob &job, const WalkPlan &plan) {
    return Walker(dirFd, job, plan).Entry(szName);
}

bool WalkIn(int fd, const WalkJob &job, const WalkPlan &plan) {
    return Walker(fd, job, plan).In(fd);
}

bool EachEntryIn(int fd, FunctionRef<bool(const Met &m, FirstError *pFirst)> each) {
    return WalkIn(fd, {.entry = each}, {.maxDepth = 1});
}

}  // namespace qlibc::dirs
