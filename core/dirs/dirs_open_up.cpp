/*
 * Climbs through ".." and compares the directory reached with the DirId expected there, so that
 * one moved meanwhile gives ESTALE instead of being taken for the right one.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/dirs/dirs_internal.h"

namespace qlibc::dirs {

Fd OpenUp(int fd, const DirId &expected) {
    Fd up(openat(fd, "..", kDirFlags));
    if (!up.Ok()) return up;
    DirId id;
    if (!IdOf(up.Get(), &id)) return Fd();
    if (!SameDir(id, expected)) return FailWith(ESTALE);
    return up;
}

bool StillBelow(int fd, size_t levels, const DirId &top) {
    // A few hundred ".." to one openat: well within a path's length.
    constexpr size_t kUpsAtOnce = 512;
    Fd reached;
    while (levels > 0) {
        // For levels 1000 the first open climbs 512 and the second, from the directory reached,
        // the other 488.
        const size_t n = std::min(levels, kUpsAtOnce);
        std::string ups("..");
        for (size_t i = 1; i < n; ++i) ups += "/..";
        reached.Reset(openat(reached.Ok() ? reached.Get() : fd, ups.c_str(),
                             O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!reached.Ok()) return false;
        levels -= n;
    }
    DirId id;
    // With levels 0 nothing was opened, and fd itself is compared with top.
    if (!IdOf(reached.Ok() ? reached.Get() : fd, &id)) return false;
    if (SameDir(id, top)) return true;
    errno = ESTALE;
    return false;
}

}  // namespace qlibc::dirs
