#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"

namespace qlibc::dirs {

int OpenUp(int fd, const DirId &expected) {
    Fd up(openat(fd, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!up.Ok()) return -1;
    DirId id;
    if (!IdOf(up.Get(), &id)) return -1;
    if (!SameDir(id, expected)) {
        errno = ESTALE;
        return -1;
    }
    return up.Release();
}

}  // namespace qlibc::dirs
