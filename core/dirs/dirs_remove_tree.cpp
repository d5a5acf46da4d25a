#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/cxx/dirs.h"
#include "core/cxx/names.h"

namespace qlibc::dirs {
namespace {

// An entry that did not open as a directory: a link or a file swapped in is
// removed as the entry it is.
void RemoveNonDir(const Met &m, int openErr, FirstError *pFirst) {
    if (openErr == ENOENT) return;
    if (openErr != ELOOP && openErr != ENOTDIR) {
        pFirst->Note(openErr);
        return;
    }
    if (unlinkat(m.dir, m.name, 0) != 0 && errno != ENOENT) pFirst->Note(errno);
}

// Everything but a directory unlinked at once; a directory is entered.
const auto kRemoveEntry = [](const Met &m, FirstError *pFirst) {
    if (m.type == DT_DIR) return true;
    if (unlinkat(m.dir, m.name, 0) == 0 || errno == ENOENT) return false;
    // Linux refuses unlink on a directory with EISDIR: a listing without
    // kinds needs no stat.
    if (errno == EISDIR) return true;
    pFirst->Note(errno);
    return false;
};

// The emptied directory's entry removed from the directory above it.
const auto kRemoveDir = [](const Met &m, int, FirstError *pFirst) {
    if (m.dir < 0) return;  // moved away: left where it went
    if (unlinkat(m.dir, m.name, AT_REMOVEDIR) == 0 || errno == ENOENT) return;
    if (errno == ENOTDIR)
        RemoveNonDir(m, ENOTDIR, pFirst);
    else
        pFirst->Note(errno);
};

}  // namespace

bool RemoveTree(int dirFd, const char *szName) {
    if (szName == nullptr || !names::IsComponent(szName)) {
        errno = EINVAL;
        return false;
    }
    const auto unopened = [](const Met &m, int err, FirstError *pFirst) {
        RemoveNonDir(m, err, pFirst);
    };
    return Walk(dirFd, szName,
                {.entry = kRemoveEntry,
                 .unopened = unopened,
                 .entered = {},
                 .left = kRemoveDir,
                 .elsewhere = {},
                 .unlisted = {}});
}

}  // namespace qlibc::dirs
