// What the attribute operations on files share: native attributes, the
// resource fork's file, the side files' moves and removals. Side files are
// reached only through the descriptor of their walked "@eaDir" (OpenEADirOf,
// MakeEADir) with *at calls on O_NOFOLLOW descriptors: a link found there is
// unlinked, never followed, and no cp, mv or rm runs on them.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "core/cxx/euid.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav_share.h"
#include "drav_storage.h"
#include "share/ea/ea_internal.h"

namespace drav::ea {

inline constexpr const char kResourceForkName[] = "com.apple.ResourceFork";
inline constexpr const char kFinderInfoName[] = "com.apple.FinderInfo";

// The HFS+ driver reaches a file's fork file only through a searchable file:
// while one lives, a file whose owner lacks the execute permission has it, and
// the process runs as root. Failures to change or restore are only logged.
class ForkAccess {
  public:
    // fd: the file itself, opened through its walked directory; st its status.
    ForkAccess(int fd, const struct stat &st);
    ~ForkAccess();
    ForkAccess(const ForkAccess &) = delete;
    ForkAccess &operator=(const ForkAccess &) = delete;

  private:
    int fd_;  // the caller's, open while this lives
    mode_t mode_ = 0;
    qlibc::RootEuid root_;
    bool chmodded_ = false;
};

// Codes of the side-file operations.

// The keep-stream mode of DRAVEARemoveExceptStream.
extern bool g_keepStream;

// The side-file forms of a kind of file system.
inline bool IsAppleDoubleKind(int fsType) {
    return fsType == 1 || fsType == 4;
}
inline constexpr int kHfsPlus = 6;

// Opens the entry dir of the directory dirFd with O_NOFOLLOW|O_DIRECTORY: a
// link there is never entered. -1 with errno (ELOOP or ENOTDIR for a link,
// ENOENT).
int OpenDirNoFollow(const char *szDir, int dirFd);
// Whether path names a symbolic link (lstat).
bool IsLink(const char *szPath);

// An entry reached through descriptors that follow no link: the directory
// that holds it, open from "/" (a relative path: from the working directory)
// one component at a time, and its name, for *at calls on the entry itself.
// Everything root writes, renames or removes below a share goes through one,
// so that a link planted or swapped in anywhere on the path leads nowhere.
struct Entry {
    qlibc::Fd dir;
    std::string name;
};
// False with errno: ELOOP for a link on the way, ENOENT, EINVAL for a path
// without a last name.
bool OpenEntryOf(const char *szPath, Entry *pEntry);
// The entry itself opened through the directory OpenEntryOf reaches, with
// flags (O_NOFOLLOW and O_CLOEXEC added) and mode: the descriptor, or -1 with
// errno (ELOOP for a link at the entry).
int OpenEntryFile(const char *szPath, int flags, mode_t mode = 0);
// The regular file at szFrom copied over szTo as "cp -f" copies it
// (qlibc::dirs::CopyFileAt between the directories OpenEntryOf reaches): a
// link at szTo is replaced, never written through. False with errno.
bool CopyEntryFile(const char *szFrom, const char *szTo);
// The entry unlinked (a directory never): 0, or -1 with errno; a missing one
// gives -1 with ENOENT.
int UnlinkEntry(const char *szPath);
// A link at the entry name of dir is unlinked: root is about to write there.
void DropLinkAt(int dir, const char *szName);
// The file or directory at szPath opened for its attributes through the
// directory OpenEntryOf reaches (into *pEntry): O_RDONLY, O_NOFOLLOW and
// O_NONBLOCK, so that neither a link nor a pipe planted there is taken; what
// opened must be a regular file or a directory. The descriptor, or -1 with
// errno (ELOOP for a link, EINVAL for another kind).
int OpenForAttrs(const char *szPath, Entry *pEntry);
// DRAVEAXattrSet on the file or directory open as fd (by OpenForAttrs, its
// entry e), szShown its path for the log: the attribute set through the
// descriptor, the resource fork written through the fork opened from it.
int XattrSetAt(const Entry &e, int fd, const char *szShown, const char *szName, const void *pValue,
               int cbValue, int flags);
// Whether root may set an attribute of this name taken from what a share user
// wrote (a stream file, a file's own attributes): a name of the user namespace,
// or one of no namespace of the kernel's, which the system keeps as a user
// attribute (an HFS+ name such as "com.apple.FinderInfo"). "security.",
// "system." (ACLs), "trusted." and "osx." are root's to give, never a user's.
bool IsUserAttrName(const char *szName);
// A side file (a stream, an AppleDouble file) of the directory open as dir
// opened with flags (O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC added; O_NONBLOCK
// taken off again once it opened) and mode, as root opens it in a folder every
// account may write: only a regular file of one link, owned by the folder's
// owner or by the process where it is to be written (any owner with anyOwner:
// an AppleDouble file beside its file is its writer's), is taken, and only such a file is truncated
// (O_TRUNC after the check). Another one found (a pipe, a device, a hard link
// of a file elsewhere, a file another account planted) is never opened for
// writing: with O_CREAT it is replaced by a new empty file, else refused
// (EINVAL, 0x0900 recorded); both are logged, as szShown. The descriptor, or
// -1 with errno.
int OpenSideFileAt(int dir, const char *szName, int flags, mode_t mode, const char *szShown,
                   bool anyOwner = false);
// The same for the side file at szPath, in the directory OpenEntryOf reaches.
int OpenSideFile(const char *szPath, int flags, mode_t mode, bool anyOwner = false);
// Gives the entry of dir, opened O_NOFOLLOW (a link refused), the mode: 0 or
// -1 with errno.
int ChmodAt(int dir, const char *szName, mode_t mode);
// The EA directory at path made as DRAVEAMkdir makes it, its descriptor into
// *pDir (when given; a file in its place fails then). With fresh, a directory
// already there is emptied first (its tree removed through descriptors).
int MakeEADir(bool withParent, const char *szPath, qlibc::Fd *pDir, bool fresh = false);
// The "@eaDir" named by a side-file path (EADirOf), open, and the directory
// holding it: the "@eaDir" descriptor, or -1 with errno (ELOOP when it is a
// link, which *pLinked then tells).
int OpenEADirOf(const std::string &path, Entry *pHolder, bool *pLinked = nullptr);
// The "@eaDir" of a side-file path: the path cut right after its first
// "@eaDir", or "" without one.
std::string EADirOf(const std::string &path);

// Tells the indexing queues of a change (media index mode, file index
// operation; szOld may be NULL), media index first, each only when pOpt asks
// for it (NULL: both).
void NotifyIndex(const DRAV_EA_INDEX_OPT *pOpt, const char *szPath, const char *szOld,
                 int mediaMode, int fileOp);

}  // namespace drav::ea
