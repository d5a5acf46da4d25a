#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/dirs.h"
#include "core/cxx/names.h"

namespace qlibc::dirs {
namespace {

// The first failure of a walk: its errno is the one the caller gets.
struct FirstError {
    int err = 0;
    void Note(int e) {
        if (err == 0) err = e;
    }
};

void RemoveEntry(int dirFd, const char *szName, FirstError *pFirst);

// Every entry of the directory open as dir removed.
void Empty(DIR *dir, FirstError *pFirst) {
    for (;;) {
        errno = 0;
        const struct dirent *e = readdir(dir);
        if (e == nullptr) {
            if (errno != 0) pFirst->Note(errno);
            return;
        }
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            RemoveEntry(dirfd(dir), e->d_name, pFirst);
    }
}

void RemoveEntry(int dirFd, const char *szName, FirstError *pFirst) {
    const Kind kind = KindAt(dirFd, szName);
    if (kind == Kind::kMissing) return;
    if (kind == Kind::kFailed) {
        pFirst->Note(errno);
        return;
    }
    if (kind == Kind::kDir) {
        qlibc::Fd fd(OpenEntry(dirFd, szName));
        if (fd.Ok()) {
            DirPtr dir(fdopendir(fd.Get()));
            if (!dir) {
                pFirst->Note(errno);
                return;
            }
            (void)fd.Release();  // closed with the stream
            Empty(dir.get(), pFirst);
            dir.reset();
            if (unlinkat(dirFd, szName, AT_REMOVEDIR) == 0 || errno == ENOENT) return;
            // Anything but a directory swapped in meanwhile is removed as an entry.
            if (errno != ENOTDIR) {
                pFirst->Note(errno);
                return;
            }
        } else if (errno == ENOENT) {
            return;
        } else if (errno != ELOOP && errno != ENOTDIR) {
            pFirst->Note(errno);
            return;
        }
    }
    if (unlinkat(dirFd, szName, 0) != 0 && errno != ENOENT) pFirst->Note(errno);
}

}  // namespace

bool RemoveTree(int dirFd, const char *szName) {
    if (szName == nullptr || !names::IsComponent(szName)) {
        errno = EINVAL;
        return false;
    }
    FirstError first;
    RemoveEntry(dirFd, szName, &first);
    errno = first.err;
    return first.err == 0;
}

}  // namespace qlibc::dirs
