// What the jobs of core/dirs share and no caller sees.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/function_ref.h"
#include "core/cxx/owners.h"

struct dirent;

namespace qlibc::dirs {

// How the module opens a directory for its own use: never through a link at
// the name, and closed on exec.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// How it holds an entry it only looks at (its status, its mount), whatever
// kind it is, a link as the link.
constexpr int kEntryFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// A failed open: no descriptor, and err in errno.
inline Fd FailWith(int err) {
    errno = err;
    return Fd();
}

// Gives a directory just made, open as fd, what make asks: the exact mode
// (unless make.umasked) and the owner. False with errno.
bool GiveMade(int fd, const Make &make);

// Makes the directory szName of dirFd as make says, at the name itself, and
// opens it (GiveMade best effort, as on file systems without modes or
// owners): the descriptor, or none with errno (EEXIST when something was at
// the name first).
Fd MakeDirAt(int dirFd, const char *szName, const Make &make);
// The entry at path below dirFd (AT_FDCWD for an absolute path) opened with
// flags in one openat2 that follows no link anywhere on the way: the
// descriptor, or none with errno (ENOSYS on a kernel without the call).
Fd OpenNoLinks(int dirFd, const char *szPath, int flags);

// Whether the directory open as fd still lies levels levels below the
// directory top (0: is it): its ".." climbed that many times reaches top, so
// that neither it nor one between was moved out from under top meanwhile. A
// walk that goes on through a descriptor of a directory moved elsewhere would
// work where that directory went. False with errno (ESTALE: another directory
// is there).
bool StillBelow(int fd, size_t levels, const DirId &top);

// The ACLs and user attributes of the open file from given to the open file
// to (system.posix_acl_* and user.*; security.* and trusted.* stay behind),
// through the descriptors. A destination without attributes is no failure,
// as cp -a has it. False with errno.
bool CopyAttributes(int from, int to);

// The entry a copy made: open as fd, or (a link or a special file, which is
// not opened for it) as name in dir, never followed.
struct Made {
    int fd = -1;
    int dir = -1;
    const char *name = nullptr;
};

// What a copy keeps: the owner of owner (when given; one that the file system
// cannot take is no failure, as cp has it), then the mode (none when it is
// (mode_t)-1), the ACLs and user attributes of the file open as attrsFrom
// (when >= 0; made must be open), the times of times (when given).
struct Kept {
    const struct stat *owner = nullptr;
    mode_t mode = static_cast<mode_t>(-1);
    int attrsFrom = -1;
    const struct stat *times = nullptr;
};

// Gives the made entry what kept names, in that order: the mode after the
// owner, since a change of owner drops the set-id bits, and before the ACLs,
// which the mode's group bits would otherwise narrow. Every step is tried:
// false with the errno of the first that failed.
bool KeepAttributes(const Made &made, const Kept &kept);

// The regular file srcName of srcDir copied as CopyFileAt does with keep.all
// (and keep.attributes), to dstName of dstDir, a directory of a tree copy
// where nothing is at dstName yet: the copy is linked in once it is whole
// (O_TMPFILE), or, where the file system has none, written at its name,
// mode 0600 until it is whole and removed when it fails (a killed copy
// leaves it inside the tree it was making, which its caller removes). The
// source's status into *pSt; false with errno.
bool CopyFileNew(int srcDir, const char *srcName, int dstDir, const char *dstName,
                 struct stat *pSt);

// A path's parent as CutLast gives it and its last component, the one split
// of every place here; false (errno EINVAL) where the last part is not a
// component ("/", "", a path ending in "." or "..").
bool SplitLast(std::string_view path, std::string_view *pParent, std::string_view *pName);

// Reads the directory open as fd from its start through a stream of its own,
// each entry but "." and ".." handed to each until it returns true: 0 at the
// end or the stop, else the errno of the listing that failed (the stream did
// not open, or readdir's end came with one).
int ReadEntries(int fd, FunctionRef<bool(const struct dirent &e)> each);

}  // namespace qlibc::dirs
