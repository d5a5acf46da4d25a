// Directories entered without ever following a symbolic link: from "/" one
// component at a time through O_NOFOLLOW|O_DIRECTORY descriptors, the missing
// ones made on the way when asked. Whoever can plant a link on a path that
// root later makes or changes directories on would otherwise aim root's
// mkdir, chmod or rename anywhere; with these, a link on the way fails the
// walk instead, and the later calls go through the descriptors (*at calls).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/cxx/owners.h"

#pragma GCC visibility push(default)

namespace qlibc::dirs {

// How a walk makes the directories it misses.
struct Make {
    mode_t mode;                         // exactly this mode, whatever the umask (but see umasked)
    uid_t uid = static_cast<uid_t>(-1);  // owner of a directory made (-1: the process's)
    gid_t gid = static_cast<gid_t>(-1);
    bool replaceFile = false;  // a non-directory in the way is unlinked first (a link never is)
    bool umasked = false;      // the process's umask applies, as mkdir(2) alone gives it
};

// What an entry of a directory is, the entry itself: a link is not followed.
enum class Kind { kMissing, kDir, kLink, kOther, kFailed };
Kind KindAt(int dirFd, const char *szName);

// Opens the entry of the directory dirFd as a directory, never through a link;
// with make, a missing entry is made first (mode and owner set through the
// new descriptor). The descriptor, or -1 with errno: ELOOP for a symbolic
// link, ENOTDIR for another non-directory, ENOENT when missing, EINVAL for an
// empty, "." or ".." name or one holding '/'.
int OpenEntry(int dirFd, const char *szName, const Make *make = nullptr);

// Opens the directory at an absolute path from "/", each component as by
// OpenEntry, so that no link anywhere on the path is followed. Doubled and
// trailing '/' are skipped. -1 with errno as OpenEntry gives it (EINVAL also
// for a relative path).
int OpenPath(std::string_view path, const Make *make = nullptr);

// The parent directory of an absolute path opened as by OpenPath (its missing
// parts made with make) and the path's last component, for *at calls on the
// entry itself. False with errno as OpenPath gives it; EINVAL for "/" or a
// path ending in "." or "..".
bool OpenParent(std::string_view path, Fd *pDir, std::string *pName, const Make *make = nullptr);

}  // namespace qlibc::dirs

#pragma GCC visibility pop
