// What the file and directory copy modules share: the walk, the one-file copy
// and the steps both take on a finished copy.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <source_location>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/log.h"
#include "drav_share.h"

namespace drav::copy {

inline constexpr int kFat = 1;
inline constexpr int kExt = 2;  // ext and the other file systems of streams in "@eaDir"
inline constexpr int kUnknownFs = -1;
inline constexpr size_t kPathMax = 4096;
inline constexpr int64_t kFatLimit = 4294967296LL;       // FAT keeps files below 4 GiB
inline constexpr int64_t kRoomCheckAbove = 134217728LL;  // free space asked above 128 MiB
inline constexpr const char kAclTool[] = "/usr/drav/bin/dravacltool";

// What a copy took of its source, for a move that afterwards gives up only
// that: each directory it entered, and each entry it copied or by its rules
// passed over (a link, a file the destination kept), by inode, an entry
// other than a directory with the modification time and size it had when
// the copy read it. What was saved, renamed in or changed in the source
// after the copy passed it is not among them.
class Taken {
  public:
    void Add(const struct stat &st);
    // Whether st, an entry met again, is one the copy took, unchanged since.
    bool Has(const struct stat &st);

  private:
    struct Stamp {
        uint64_t ino;
        int64_t mtimeNs;
        int64_t size;  // -1 for a directory
        auto operator<=>(const Stamp &) const = default;
    };
    static Stamp StampOf(const struct stat &st);
    std::vector<Stamp> stamps_;
    bool sorted_ = true;
};

// Whether a directory walk leaves the name out: the hidden side-file
// directories and AppleDouble files, which the side-file copy carries.
bool SideEntry(const char *szName);

// One public copy: the caller's options (all 0 for NULL) and what the walk
// learns on the way.
struct CopyJob {
    const DRAV_COPY_OPTION &opt;
    bool given;              // the caller passed a record
    bool cancelled = false;  // pfnCancel answered non-zero: nothing more is done or removed
    bool partial = false;    // an entry was left out after a failure, the walk went on
    Taken *taken = nullptr;  // where a move notes what the copy took

    bool AskCancel();
    void Failed(const char *szPath, int code) const;  // pfnError, when set
};

// The options of a call: the caller's record, or the zero record for NULL.
const DRAV_COPY_OPTION &OptionsOf(const DRAV_COPY_OPTION *pOpt);

// The umask cleared for one public copy and restored on every way out.
class UmaskCleared {
  public:
    UmaskCleared() : saved_(umask(0)) {}
    ~UmaskCleared() { (void)umask(saved_); }
    UmaskCleared(const UmaskCleared &) = delete;
    UmaskCleared &operator=(const UmaskCleared &) = delete;

  private:
    mode_t saved_;
};

// The file-system id of the file system holding szPath; a statfs failure logs
// at the caller's place, records 0x0600 (EIO, ENOENT, ENOTDIR) or 0x0300
// (EACCES), nothing for other errors, and gives false.
bool FsTypeOf(const char *szPath, int *pId,
              std::source_location where = std::source_location::current());
// The same for the directory that holds szPath.
bool ParentFsTypeOf(const char *szPath, int *pId,
                    std::source_location where = std::source_location::current());

// Where a copy reads or writes an entry: a directory someone else holds open
// (the walk's, or a caller's qlibc::dirs::Place) and the entry's name there,
// so that every level below a directory opened without links is reached
// through descriptors alone; path is how the entry reads, for log lines,
// callbacks, side files and the ACL tool. A path as a caller gives it is the
// directory AT_FDCWD with the whole path as its name (PathAt). It owns no
// descriptor: the walk's directories outlive each entry met in them.
struct At {
    int dir = AT_FDCWD;
    std::string name;
    std::string path;
};
inline At PathAt(const char *szPath) {
    return {AT_FDCWD, szPath, szPath};
}
// The entry name of the directory open as dir, below the directory path.
inline At AtIn(int dir, const char *szName, const std::string &dirPath) {
    return {dir, szName, dirPath + "/" + szName};
}
// FsTypeOf of an entry (ofParent: of the directory that holds it); an entry
// of an open directory is asked through descriptors, never its path.
bool FsTypeOf(const At &at, bool ofParent, int *pId,
              std::source_location where = std::source_location::current());
// The entry now named path: the same directory when path lies beside the
// old one (a new name asked for, a FAT-safe name), else the path as given.
void Retarget(At *pAt, const std::string &path);

// A directory and everything below it, copied or moved: it drives the
// walker over the source (qlibc::dirs::WalkIn, its mount rule and its checked
// climb) and a Trail of its own through the copy; srcFs and dstFs are known
// ids. fromWalk: the caller reached the entry without links, so a link in its
// place now is not entered. A folder on another mount inside the source and a
// listing that fails are failing entries, never the end of a directory.
int CopyDirectory(CopyJob &job, const At &src, const At &dst, int srcFs, int dstFs, int inShare,
                  bool fromWalk = false);
// One regular file; srcFs and dstFs may be kUnknownFs. fromWalk: the walk found
// the entry a regular file, so a link in its place now is not followed.
int CopyFile(CopyJob &job, const At &src, const At &dst, int srcFs, int dstFs, int inShare,
             bool fromWalk = false);
// DRAVCopyFileCopyDirectory from the entry of one directory to that of
// another, both of which the caller entered without links
// (drav::share::PlaceOrRefuse), szSrc and szDst how they read: the source is not
// followed when it is a link, and every directory and file of the copy is
// opened, made, renamed and removed through descriptors. *pWhole, when given:
// the copy took every entry (none left out, nothing cancelled); *pTaken, when
// given, gets what it took.
int CopyDirectoryAt(const qlibc::dirs::Place &src, const char *szSrc, const qlibc::dirs::Place &dst,
                    const char *szDst, DRAV_COPY_OPTION *pOpt, bool *pWhole = nullptr,
                    Taken *pTaken = nullptr);
// DRAVCopyOpenAndCheckIsRegular of the entry name of the directory dir (path
// is how it reads in the log lines).
int OpenRegularAt(int dir, const char *szName, const char *szPath, int flags, int mode,
                  struct stat *pStat, DRAVSTAT *pDravStat);
// DRAVCopyFileCopyFd of all st_size bytes of a source just opened as fdSrc
// (st its status then) into the destination just made empty as fdDst: the
// pair's offsets, kinds and the source's blocks are not asked again.
int CopyFreshFd(int fdSrc, int fdDst, const DRAVSTAT &st, DRAV_COPY_PROGRESS_FN pfnProgress,
                DRAV_COPY_CANCEL_FN pfnCancel);
// The code of a failed write, fsync or space query by errno (0x0600, 0x0300,
// 0x2900, 0x2400, or 0 for "any other").
int WriteErrorCode(int err);

// The directory that holds szPath synced, so that a new name in it lasts: false
// after logging at the caller's place.
bool SyncParentOf(const std::string &path,
                  std::source_location where = std::source_location::current());
// The same for the directory that holds an entry.
bool SyncParentOf(const At &at, std::source_location where = std::source_location::current());

// The finishing steps of a copy on its open descriptor.
// The owner: the source's with keepOwner, else as root uid/gid (1024/100 for 0).
// false when no owner is to be set.
bool OwnerFor(const DRAV_COPY_OPTION &opt, const DRAVSTAT &src, uid_t *pUid, gid_t *pGid);
// The same where the caller has asked already whether it runs as root.
bool OwnerFor(const DRAV_COPY_OPTION &opt, const DRAVSTAT &src, bool root, uid_t *pUid,
              gid_t *pGid);
// The source's SMB archive, hidden and system bits set on fd; failures logged
// at priority, at the caller's place.
void SetSmbBits(int fd, const char *szPath, const DRAVSTAT &src, int priority,
                std::source_location where = std::source_location::current());
// Access, modification and creation time of src on the copy open as fd
// (szPath for the log); a failure logged at the caller's place.
void SetTimes(int fd, const char *szPath, const DRAVSTAT &src,
              std::source_location where = std::source_location::current());
// Runs the ACL tool with the words of head and then each descriptor as
// "/proc/self/fd/N", which it keeps: never a path a share user can lead
// elsewhere. False when it could not be run.
bool RunAclTool(std::initializer_list<int> fds, const std::vector<std::string> &head);
// The ACL tool's "-copy" from the source open as srcFd to the copy open as
// dstFd, when the options ask for it (szSrc and szDst for the log).
void CopyAcl(const DRAV_COPY_OPTION &opt, int srcFd, int dstFd, const char *szSrc,
             const char *szDst, std::source_location where = std::source_location::current());
// The side files of szSrc carried to szDst in the destination's form; the
// result is not looked at by the copy.
void CopySideFiles(const DRAV_COPY_OPTION &opt, const char *szSrc, const char *szDst, int srcFs,
                   int dstFs, int inShare);
// The same for the entry src copied to dst, open as dstFd (isDir: a
// directory's copy): where both sides keep streams in "@eaDir" and the
// source's open directory shows no side file of the entry, only the index
// notices and the backup mark are left to do.
void CopySideFiles(const DRAV_COPY_OPTION &opt, const At &src, const At &dst, int dstFd, bool isDir,
                   int srcFs, int dstFs, int inShare);
// The last component made FAT-safe in out (kPathMax bytes): false after
// logging (the file or the directory form of the line) and recording 0x8000.
bool FatSafeName(const char *szPath, char *szOut, bool file,
                 std::source_location where = std::source_location::current());

}  // namespace drav::copy
