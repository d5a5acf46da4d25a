/*
 * Reads directories through streams and hands their entries to a callback, either until it returns
 * true or with the errors it notes gathered into one result.
 */
#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/dirs.h"
#include "core/dirs/dirs_internal.h"

namespace qlibc::dirs {

DirPtr Listing(Fd *pFd) {
    DirPtr dir(fdopendir(pFd->Get()));
    if (dir) (void)pFd->Release();  // the stream closes it
    return dir;
}

DirPtr ListingOf(int fd) {
    // A stream closes the descriptor it was opened on, so it gets a duplicate and fd stays the
    // caller's.
    Fd own(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    return own.Ok() ? Listing(&own) : DirPtr();
}

int ReadEntries(int fd, FunctionRef<bool(const struct dirent &e)> each) {
    DirPtr dir(ListingOf(fd));
    if (!dir) return errno;
    // The duplicate shares fd's offset, which an earlier listing left at the end.
    rewinddir(dir.get());
    for (;;) {
        // A null from readdir means the end or a failure, told apart only by errno, which the
        // callback may have changed.
        errno = 0;
        const struct dirent *e = readdir(dir.get());
        if (e == nullptr) return errno;
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        if (each(*e)) return 0;
    }
}

bool EachEntryIn(int fd, FunctionRef<bool(const Met &m, FirstError *pFirst)> each) {
    FirstError first;
    const int err = ReadEntries(fd, [&](const struct dirent &e) {
        // The name lies in the stream's buffer, so it must be copied to outlast the callback.
        return each({fd, e.d_name, e.d_type, 1}, &first);
    });
    if (err != 0) first.Note(err);
    errno = first.err;
    return first.err == 0;
}

bool EachEntryInRootDir(std::string_view path,
                        FunctionRef<bool(const Met &m, FirstError *pFirst)> each) {
    const Fd dir(OpenRootDir(path));
    return dir.Ok() && EachEntryIn(dir.Get(), each);
}

}  // namespace qlibc::dirs
