#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/cxx/dirs.h"

namespace qlibc::dirs {

Fd Trail::Open(const char *szName) const {
    if (!follow_) return OpenEntry(Cur(), szName);
    return Fd(openat(Cur(), szName, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void Trail::Push(Fd *pFd, const char *szName, const DirId &id) {
    levels_.push_back({szName, id});
    cur_.Reset(pFd->Release());
}

bool Trail::Down(const char *szName) {
    Fd fd(Open(szName));
    DirId id;
    if (!fd.Ok() || !IdOf(fd.Get(), &id)) return false;
    Push(&fd, szName, id);
    return true;
}

bool Trail::Up(Fd *pLeft) {
    Fd left(cur_.Release());
    if (levels_.size() <= 1) {
        levels_.clear();
        if (pLeft != nullptr) pLeft->Reset(left.Release());
        return true;
    }
    // Through a link, ".." is the parent of where it led: down again then.
    Fd up(OpenUp(left.Get(), levels_[levels_.size() - 2].id));
    const int err = errno;
    levels_.pop_back();
    if (pLeft != nullptr) pLeft->Reset(left.Release());
    if (up.Ok()) {
        cur_.Reset(up.Release());
        return true;
    }
    const size_t depth = levels_.size();
    Reenter();
    if (follow_ && levels_.size() == depth) return true;
    errno = follow_ ? ESTALE : err;
    return false;
}

// Down again from the top by the names recorded, each directory checked to be
// the one met before; the levels from the first that is not are given up.
void Trail::Reenter() {
    cur_.Reset();
    size_t depth = 0;
    for (; depth < levels_.size(); ++depth) {
        Fd next(Open(levels_[depth].name.c_str()));
        DirId id;
        if (!next.Ok() || !IdOf(next.Get(), &id) || !SameDir(id, levels_[depth].id)) break;
        cur_.Reset(next.Release());
    }
    levels_.resize(depth);
}

}  // namespace qlibc::dirs
