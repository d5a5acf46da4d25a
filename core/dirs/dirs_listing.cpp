#include <dirent.h>
#include <fcntl.h>

#include "core/cxx/dirs.h"

namespace qlibc::dirs {

DirPtr Listing(Fd *pFd) {
    DirPtr dir(fdopendir(pFd->Get()));
    if (dir) (void)pFd->Release();  // the stream closes it
    return dir;
}

DirPtr ListingOf(int fd) {
    Fd own(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    return own.Ok() ? Listing(&own) : DirPtr();
}

}  // namespace qlibc::dirs
