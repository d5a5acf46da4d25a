// What the modules of extended attributes share. One word for each thing:
// - a side file holds, beside its file, what the file's system cannot keep:
//   a stream (in "@eaDir") or an AppleDouble file ("DIR/._NAME");
// - a stream lies in the file form "DIR/@eaDir/NAME@STREAM" or in the
//   directory form, the EA directory "DIR/@eaDir/NAME" of its file;
// - a native attribute (xattr) is one the file system keeps itself (HFS+);
// - a place is a directory open and an entry's name in it
//   (qlibc::dirs::Place), reached through descriptors that follow no link.
// Everything root writes, renames or removes below a share goes through a
// place or the walked "@eaDir" (OpenEADirOf, MakeEADir) with *at calls on
// O_NOFOLLOW descriptors: a link found there is unlinked, never followed, and
// no cp, mv or rm runs on side files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/euid.h"
#include "core/cxx/function_ref.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav_share.h"
#include "drav_storage.h"

namespace drav::ea {

// Paths, as strings only.

// The longest result of a path function, without its NUL.
inline constexpr size_t kPathMax = 4096;

// The directories hidden from users, in this order.
inline constexpr const char *kHiddenDirs[] = {"@eaDir", "@tmp"};

// The path with one trailing "/" dropped.
std::string WithoutSlash(const char *szPath);
// The directory part with its "/" ("" without one) and the last component.
std::string_view DirPart(std::string_view path);
std::string_view LastPart(std::string_view path);
// The whole result into out when it fits with its NUL; 0xC300 else.
int Give(const std::string &result, char *szOut, int cbOut, size_t limit = kPathMax);
// The "@eaDir" of a side-file path: the path cut right after its first
// "@eaDir", or "" without one.
std::string EADirOf(const std::string &path);

// Kinds of file system.

// The kinds whose side files are AppleDouble files.
inline bool IsAppleDoubleKind(int fsType) {
    return fsType == 1 || fsType == 4;
}
inline constexpr int kHfsPlus = 6;
inline constexpr int kCifs = 5;
// The raw magic a caller may give as the source's kind: entries of the
// directory form are then judged by a stat of each.
inline constexpr int kRawMagicKind = 0x25521814;

// Side files.

// The keep-stream mode of DRAVEARemoveExceptStream.
extern bool g_keepStream;

// Whether the side file at path may be read or removed as one: a regular file
// (lstat) whose "@eaDir", if it lies in one, is a directory and not a link.
bool IsSideFile(const char *szPath);
// A side file of the directory open as dir opened with flags (O_NOFOLLOW,
// O_NONBLOCK and O_CLOEXEC added; O_NONBLOCK taken off again once it opened)
// and mode, as root opens it in a folder every account may write: only a
// regular file of one link, owned by the folder's owner or by the process
// where it is to be written (any owner with anyOwner: an AppleDouble file
// beside its file is its writer's), is taken, and only such a file is
// truncated (O_TRUNC after the check). Another one found (a pipe, a device, a
// hard link of a file elsewhere, a file another account planted) is never
// opened for writing: with O_CREAT it is replaced by a new empty file, else
// refused (EINVAL, 0x0900 recorded); both are logged, as szShown. The
// descriptor, or -1 with errno.
int OpenSideFileAt(int dir, const char *szName, int flags, mode_t mode, const char *szShown,
                   bool anyOwner = false);
// The same for the side file at szPath, in the directory of its place.
int OpenSideFile(const char *szPath, int flags, mode_t mode, bool anyOwner = false);
// The regular file at szFrom copied over szTo as "cp -f" copies it
// (qlibc::dirs::CopyFileAt between the directories of their places): a link
// at szTo is replaced, never written through. False with errno.
bool CopySideFile(const char *szFrom, const char *szTo);
// The side file unlinked through its place (a directory never): 0, or -1
// with errno; a missing one gives -1 with ENOENT.
int UnlinkSideFile(const char *szPath);
// A link at the entry name of dir is unlinked: root is about to write there.
void DropLinkAt(int dir, const char *szName);
// Gives the entry of dir, opened O_NOFOLLOW (a link refused), the mode: 0 or
// -1 with errno.
int ChmodAt(int dir, const char *szName, mode_t mode);

// EA directories.

// The EA directory at path made as DRAVEAMkdir makes it, its descriptor into
// *pDir (when given; a file in its place fails then). With fresh, a directory
// already there is emptied first (its tree removed through descriptors).
int MakeEADir(bool withParent, const char *szPath, qlibc::Fd *pDir, bool fresh = false);
// The "@eaDir" named by a side-file path (EADirOf), open, and its place: the
// "@eaDir" descriptor, or -1 with errno (ELOOP when it is a link, which
// *pLinked then tells).
int OpenEADirOf(const std::string &path, qlibc::dirs::Place *pPlace, bool *pLinked = nullptr);
// EACopyPrepareEADir with the directory's path and its descriptor, open as
// the walk that made it opened it: 0 or -1.
int PrepareEADir(int type, const char *szDst, std::string *pDir, qlibc::Fd *pFd);

// Native attributes and the resource fork.

inline constexpr const char kResourceForkName[] = "com.apple.ResourceFork";
inline constexpr const char kFinderInfoName[] = "com.apple.FinderInfo";

// The file or directory at szPath opened for its native attributes through
// its place (into *pPlace): O_RDONLY, O_NOFOLLOW and O_NONBLOCK, so that
// neither a link nor a pipe planted there is taken; what opened must be a
// regular file or a directory. The descriptor, or -1 with errno (ELOOP for a
// link, EINVAL for another kind).
int OpenForXattrs(const char *szPath, qlibc::dirs::Place *pPlace);
// DRAVEAXattrSet on the file or directory open as fd (by OpenForXattrs, at
// place), szShown its path for the log: the attribute set through the
// descriptor, the resource fork written through the fork opened from it.
int XattrSetAt(const qlibc::dirs::Place &place, int fd, const char *szShown, const char *szName,
               const void *pValue, int cbValue, int flags);
// Whether root may set a native attribute of this name taken from what a
// share user wrote (a stream, a file's own attributes): a name of the user
// namespace, or one of no namespace of the kernel's, which the system keeps as
// a user attribute (an HFS+ name such as "com.apple.FinderInfo"). "security.",
// "system." (ACLs), "trusted." and "osx." are root's to give, never a user's.
bool IsUserXattrName(const char *szName);
// Every native attribute of the source with its value, in the system's order,
// through one buffer that starts at 1 KiB and grows to the largest value: the
// number of values not read (logged) or not taken (visit gave false), or -1
// when the names cannot be listed.
int ForEachXattr(const char *szSrc,
                 const qlibc::FunctionRef<bool(const char *, const char *, int)> &visit);

// The HFS+ driver reaches a file's fork file only through a searchable file:
// while one lives, a file whose owner lacks the execute permission has it, and
// the process runs as root. Failures to change or restore are only logged.
class ForkAccess {
  public:
    // fd: the file itself, opened through its place; st its status.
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

// The copy between kinds of file system.

// A character that FAT forbids in a name.
bool IsFatReserved(char c);

// DRAVEACopy of an entry from a file system of kind 2 to one of kind 2 when
// its source has no side file in any form (its directory holds no "@eaDir"
// and no "._" file of its name): nothing to carry, so no "@eaDir" is made for
// it; the index queues are told as DRAVEACopy tells them (isDir: the copy is
// a directory) and the copy, open as dstFd, is marked for backup.
void CarriedNothing(const char *szSrc, const char *szDst, int dstFd, bool isDir, int blMove,
                    int blFileIndex, int blMediaIndex);

// EACopyAdoubleV2 (both paths given), the source read and the destination
// written only through descriptors that follow no link; with dropLink a link
// in the destination's place is unlinked first, else it fails the open.
int CopyAdoubleV2(const char *szSrc, const char *szDst, int mode, bool dropLink);

// Tells the indexing queues of a change (media index mode, file index
// operation; szOld may be NULL), media index first, each only when pOpt asks
// for it (NULL: both).
void NotifyIndex(const DRAV_EA_INDEX_OPT *pOpt, const char *szPath, const char *szOld,
                 int mediaMode, int fileOp);

}  // namespace drav::ea

// The steps of DRAVEACopy. The streams of the file form by pair of kinds:
// 0, or a negative number when something was not carried.
int EACopyStreams(const char *szSrc, const char *szDst, int blMove, int srcType, int dstType);
// One stream copied as "cp -f" copies it, through the walked "@eaDir"
// (removed at the source on a move, once the copy ended well): 0 or -1.
int EACopyStreamFile(const char *szSrc, const char *szDst, const char *szStream, int blMove);
// Makes sure the destination's EA directory of the type exists (the directory
// form is made anew, empty) and gives its path: 0 or -1.
int EACopyPrepareEADir(int type, const char *szDst, char *szOut, int cbOut);
// Native attributes of an HFS+ file into the streams of an ext file: 0 or a
// negative number.
int EACopyXattrToStream(const char *szSrc, const char *szDst);
