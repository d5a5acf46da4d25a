// The system's extended-attribute calls on an open descriptor and the open of
// a file's resource fork, as a table of operation functions. The real table
// calls the kernel and reaches the fork as the file's "rsrc", as the HFS+
// driver shows it ("FILE/rsrc"), through the file's own descriptor. The
// fixture's table lets a test volume of another kind play HFS+: a name
// without a namespace ("com.apple.FinderInfo") is kept as "user." and the
// name (and listed back without the "user."), and the fork file is the
// sibling file "FILE.rsrc".
#pragma once

#include <sys/types.h>

#pragma GCC visibility push(default)

namespace qlibc::platform {

// As the kernel calls: -1 with errno set on failure.
struct XattrOps {
    ssize_t (*list)(int fd, char *pList, size_t cbList);
    ssize_t (*get)(int fd, const char *szName, void *pValue, size_t cbValue);
    int (*set)(int fd, const char *szName, const void *pValue, size_t cbValue, int flags);
    // The fork file of the file open as fd, which is the entry szName of the
    // directory open as dirFd, opened with flags (O_NOFOLLOW, O_NONBLOCK and
    // O_CLOEXEC added): the descriptor, or -1 with errno.
    int (*openFork)(int dirFd, const char *szName, int fd, int flags);
    // The same fork's content replaced by the value: 0, or -1 with errno
    // (EINVAL when what is at the fork is not a regular file of one link).
    // The driver's fork is the file's own; the fixture's sibling is replaced
    // by a fresh file renamed over it, so that a hard link planted at its
    // name is never written through.
    int (*writeFork)(int dirFd, const char *szName, int fd, const void *pValue, size_t cbValue);
};

// The table in force (see core/platform/seam.h).
const XattrOps &Xattr();

}  // namespace qlibc::platform

#pragma GCC visibility pop
