// What the attribute operations on files share: native attributes, the
// resource fork's file, the side files' moves and removals.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "core/cxx/euid.h"
#include "core/cxx/log.h"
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
    ForkAccess(const char *szPath, const struct stat &st);
    ~ForkAccess();
    ForkAccess(const ForkAccess &) = delete;
    ForkAccess &operator=(const ForkAccess &) = delete;

  private:
    std::string path_;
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

// Opens the directory dir with O_NOFOLLOW|O_DIRECTORY: a link there is never
// entered. -1 with errno (ELOOP or ENOTDIR for a link, ENOENT).
int OpenDirNoFollow(const char *szDir, int dirFd = -100);
// Whether path names a symbolic link (lstat).
bool IsLink(const char *szPath);
// A link planted where root is about to write a side file is unlinked first.
void DropLink(const char *szPath);
// The "@eaDir" of a side-file path: the path cut right after its first
// "@eaDir", or "" without one.
std::string EADirOf(const std::string &path);

// Tells the indexing queues of a change (media index mode, file index
// operation; szOld may be NULL), media index first, each only when pOpt asks
// for it (NULL: both).
void NotifyIndex(const DRAV_EA_INDEX_OPT *pOpt, const char *szPath, const char *szOld,
                 int mediaMode, int fileOp);

}  // namespace drav::ea
