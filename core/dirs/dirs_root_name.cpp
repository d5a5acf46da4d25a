// A fixed name of root's removed or freed through its checked folder: in a
// folder others can write, only what is the caller's own goes by its hand.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"

namespace qlibc::dirs {

bool RemoveRootFile(std::string_view path) {
    Place at;
    if (!OpenRootParent(path, &at)) return false;
    const Fd &dir = at.dir;
    const std::string &name = at.name;
    struct stat parent, st;
    if (fstat(dir.Get(), &parent) != 0) return false;
    if (fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if ((parent.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // A sticky folder (the way allows no other): only its owner renames
        // or removes this entry, so the one looked at is the one removed.
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1) return true;
    } else if (S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return unlinkat(dir.Get(), name.c_str(), 0) == 0 || errno == ENOENT;
}

bool FreeRootName(std::string_view path) {
    // Root's own file at the name first: an account's plant is taken back.
    if (!OpenRootFile(path, O_RDONLY | O_CREAT).Ok()) return false;
    return RemoveRootFile(path);
}

}  // namespace qlibc::dirs
