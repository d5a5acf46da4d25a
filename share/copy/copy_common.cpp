/*
 * Steps around the copying of data: asking for cancellation, finding file systems, syncing
 * directories, choosing an owner and carrying attributes, times, ACLs and side files. Several come
 * in two forms, one by path and one by an At, which pairs an open directory and a name with the
 * full path; an At whose dir is AT_FDCWD goes by its path. The file system and sync helpers return
 * false with errno kept for the caller, while those that carry metadata return nothing, so their
 * failure does not stop a copy.
 */
#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/cxx/paths.h"
#include "core/cxx/child.h"
#include "core/cxx/owners.h"
#include "core/platform/smb_attr.h"
#include "drav_storage.h"
#include "share/copy/copy_internal.h"
#include "share/ea/ea_internal.h"
#include "storage/storage_internal.h"

namespace drav::copy {

namespace {

constexpr DRAV_COPY_OPTION kNoOptions{};
constexpr uid_t kDefaultUid = 1024;
constexpr gid_t kDefaultGid = 100;

}  // namespace

// The answer sticks: once the callback has returned non-zero it is not asked again, and every
// later call gives true.
bool CopyJob::AskCancel() {
    if (!cancelled && opt.pfnCancel != nullptr && opt.pfnCancel() != 0) cancelled = true;
    return cancelled;
}

void CopyJob::Failed(const char *szPath, int code) const {
    if (opt.pfnError != nullptr) opt.pfnError(szPath, code);
}

// Null options read as all zeros, so OwnerFor then falls to its defaults. The result refers to the
// caller's own struct when there is one, which must outlive it.
const DRAV_COPY_OPTION &OptionsOf(const DRAV_COPY_OPTION *pOpt) {
    return pOpt != nullptr ? *pOpt : kNoOptions;
}

namespace {

// A failed statfs of szPath (errno): logged and recorded at the caller's place.
bool StatfsFailed(const char *szPath, std::source_location where) {
    // Saved first, since logging and recording may change errno, and put back before the return.
    // An errno outside the two groups below is logged but records no error code.
    int err = errno;
    qlibc::LogAt(where, LOG_ERR, "failed to statfs %s, reason=[(%d)%m]", szPath, err);
    if (err == EIO || err == ENOENT || err == ENOTDIR)
        qlibc::ErrAt(DRAV_E_COPY_NOSRC, where);
    else if (err == EACCES)
        qlibc::ErrAt(QLIBC_E_ACCESS, where);
    errno = err;
    return false;
}

// The directory that holds the path's last component ("." for a bare name).
std::string DirOf(std::string_view path) {
    const std::string_view parent = qlibc::CutLast(path).parent;
    return parent.empty() ? "." : std::string(parent);
}

}  // namespace

// The statfs serves only to tell a failure and its errno; the id comes from DRAVGetFSType. On
// failure *pId is left untouched.
bool FsTypeOf(const char *szPath, int *pId, std::source_location where) {
    struct statfs st;
    if (statfs(szPath, &st) != 0) return StatfsFailed(szPath, where);
    *pId = DRAVGetFSType(szPath, 0);
    return true;
}

bool FsTypeOf(const At &at, bool ofParent, int *pId, std::source_location where) {
    if (at.dir == AT_FDCWD)
        return ofParent ? ParentFsTypeOf(at.path.c_str(), pId, where)
                        : FsTypeOf(at.path.c_str(), pId, where);
    const std::string shown = ofParent ? std::string(qlibc::CutLast(at.path).parent) : at.path;
    qlibc::Fd entry;
    // The entry itself must be a directory: a plain file fails here with ENOTDIR, which
    // StatfsFailed records as DRAV_E_COPY_NOSRC, and a symbolic link is not followed.
    if (!ofParent)
        entry.Reset(
            openat(at.dir, at.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // For the parent the At's own descriptor is borrowed and stays open; the entry's is closed on
    // return.
    const int fd = ofParent ? at.dir : entry.Get();
    struct statfs st;
    if (fd < 0 || fstatfs(fd, &st) != 0) return StatfsFailed(shown.c_str(), where);
    *pId = drav::storage::FsTypeOfOpen(fd, shown.c_str());
    return true;
}

bool ParentFsTypeOf(const char *szPath, int *pId, std::source_location where) {
    const std::string parent = DirOf(szPath);
    return FsTypeOf(parent.c_str(), pId, where);
}

// A new or renamed entry is sure to survive a crash only once its directory is synced, which an
// fsync of the file alone does not promise.
bool SyncParentOf(const std::string &path, std::source_location where) {
    const std::string dir = DirOf(path);
    const qlibc::Fd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const bool ok = fd.Ok() && fsync(fd.Get()) == 0;
    const int err = errno;
    if (!ok) qlibc::LogAt(where, LOG_ERR, "fsync [%s] failed, errno=%d/%m", dir.c_str(), err);
    errno = err;
    return ok;
}

bool SyncParentOf(const At &at, std::source_location where) {
    if (at.dir == AT_FDCWD) return SyncParentOf(at.path, where);
    if (fsync(at.dir) == 0) return true;
    const int err = errno;
    const std::string dir(qlibc::CutLast(at.path).parent);
    qlibc::LogAt(where, LOG_ERR, "fsync [%s] failed, errno=%d/%m", dir.c_str(), err);
    errno = err;
    return false;
}

// With dir open on "/v/a" and path "/v/a/x", a move to "/v/a/y" keeps dir and sets name to "y". A
// move to "/v/b/y" sets dir to AT_FDCWD and name to the whole path, as the open directory no
// longer holds the entry.
void Retarget(At *pAt, const std::string &path) {
    const std::string_view oldParent = qlibc::CutLast(pAt->path).parent;
    const qlibc::PathCut cut = qlibc::CutLast(path);
    // An entry of an open directory stays one only when renamed within it.
    const bool beside = pAt->dir != AT_FDCWD && !oldParent.empty() && cut.parent == oldParent;
    pAt->name = beside ? std::string(cut.name) : path;
    if (!beside) pAt->dir = AT_FDCWD;
    pAt->path = path;
}

// A result of 0 means that the errno has no code here, not that the write succeeded.
int WriteErrorCode(int err) {
    switch (err) {
        case EIO:
        case EBADF:
            return DRAV_E_COPY_NOSRC;
        case EFAULT:
            return QLIBC_E_ACCESS;
        case ENOSPC:
            return QLIBC_E_NOSPACE;
        case EDQUOT:
            return DRAV_E_COPY_QUOTA;
        default:
            return 0;
    }
}

bool OwnerFor(const DRAV_COPY_OPTION &opt, const DRAVSTAT &src, uid_t *pUid, gid_t *pGid) {
    return OwnerFor(opt, src, opt.keepOwner != 1 && geteuid() == 0, pUid, pGid);
}

// False means that no owner is to be set, and the outputs are then untouched. An id of 0 in the
// options counts as not given: uid 0 with gid 500 yields 1024 and 500.
bool OwnerFor(const DRAV_COPY_OPTION &opt, const DRAVSTAT &src, bool root, uid_t *pUid,
              gid_t *pGid) {
    if (opt.keepOwner == 1) {
        *pUid = src.st_uid;
        *pGid = src.st_gid;
        return true;
    }
    if (!root) return false;
    *pUid = opt.uid != 0 ? opt.uid : kDefaultUid;
    *pGid = opt.gid != 0 ? opt.gid : kDefaultGid;
    return true;
}

// Bits are only ever set: one that the source lacks is skipped, not cleared on the copy. A request
// that fails is logged at the caller's priority and the next bit is still tried.
void SetSmbBits(int fd, const char *szPath, const DRAVSTAT &src, int priority,
                std::source_location where) {
    struct Bit {
        uint32_t bit;
        int request;
        const char *name;
    };
    static constexpr Bit kBits[] = {
        {DRAVST_ATTR_ARCHIVE, qlibc::platform::kSmbSetArchive, "F_SETSMB_ARCHIVE"},
        {DRAVST_ATTR_HIDDEN, qlibc::platform::kSmbSetHidden, "F_SETSMB_HIDDEN"},
        {DRAVST_ATTR_SYSTEM, qlibc::platform::kSmbSetSystem, "F_SETSMB_SYSTEM"},
    };
    for (const Bit &b : kBits) {
        if ((src.st_attr & b.bit) == 0) continue;
        if (qlibc::platform::SmbAttr().fileControl(fd, b.request, szPath) < 0)
            qlibc::LogAt(where, priority, "%s(%s): (errno:%d %m)", b.name, szPath, errno);
    }
}

void SetTimes(int fd, const char *szPath, const DRAVSTAT &src, std::source_location where) {
    // The order matters: futimens reads just the first two entries, as access and modification
    // time, and the creation time comes third.
    struct timespec times[3] = {
        {src.st_atime_sec, static_cast<long>(src.st_atime_nsec)},
        {src.st_mtime_sec, static_cast<long>(src.st_mtime_nsec)},
        {src.st_crtime_sec, static_cast<long>(src.st_crtime_nsec)},
    };
    // Through the copy's own descriptor: a directory on its path exchanged for
    // a link meanwhile leads nowhere. The creation time has a call by path
    // only, given the descriptor's own entry.
    if (futimens(fd, times) != 0 ||
        QLIBCFileUTime(qlibc::proc::FdPath(fd).c_str(), QLIBC_UTIME_CRTIME, times) != 0)
        qlibc::LogAt(where, LOG_ERR, "QLIBCFileUTime(%s) (errno:%d %m)", szPath, errno);
}

// The descriptors are kept open in the child and their paths follow head in list order, so for
// CopyAcl the source comes before the destination.
bool RunAclTool(std::initializer_list<int> fds, const qlibc::proc::Args &head) {
    qlibc::proc::ChildPlan plan;
    plan.keepFds = fds;
    qlibc::proc::Args args = head;
    for (int fd : fds) args.push_back(qlibc::proc::FdPath(fd));
    int status = 0;
    // Only a tool that could not run is a failure: what it does with the
    // rights is its own, as it always was.
    return qlibc::proc::Run(args, plan, &status);
}

void CopyAcl(const DRAV_COPY_OPTION &opt, int srcFd, int dstFd, const char *szSrc,
             const char *szDst, std::source_location where) {
    if (opt.copyAcl != 1) return;
    if (!RunAclTool({srcFd, dstFd}, {kAclTool, "-copy"}))
        qlibc::LogAt(where, LOG_ERR, "Failed to copy ACL from [%s] to [%s]", szSrc, szDst);
}

// The last argument is noMediaIndex turned round: 0 when that is 1, else 1. The result is dropped,
// so side files that fail to copy do not fail the entry.
void CopySideFiles(const DRAV_COPY_OPTION &opt, const char *szSrc, const char *szDst, int srcFs,
                   int dstFs, int inShare) {
    (void)DRAVEACopy(szSrc, szDst, opt.move, opt.copyEADirForm, srcFs, dstFs, inShare,
                     opt.noMediaIndex == 1 ? 0 : 1);
}

namespace {

// Whether nothing is at the name in the directory dir (a failing look other
// than ENOENT counts as something).
bool NoneAt(int dir, const char *szName) {
    // The link itself is looked at, so a dangling link counts as something there. errno is
    // meaningful only because the call has failed first.
    struct stat st;
    return fstatat(dir, szName, &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace

// For an entry "a.txt" the shortcut needs both "@eaDir" and "._a.txt" to be absent. AT_FDCWD is
// negative, so an At that goes by path fails the src.dir test and takes the full search below.
void CopySideFiles(const DRAV_COPY_OPTION &opt, const At &src, const At &dst, int dstFd, bool isDir,
                   int srcFs, int dstFs, int inShare) {
    // Every form of an entry's side files lies in its directory's "@eaDir"
    // or is its "._" file there; without either the full search of each
    // form, by path, finds nothing. Asked only of an entry of an open
    // directory, never by its path.
    if (srcFs == kExt && dstFs == kExt && src.dir >= 0 && NoneAt(src.dir, "@eaDir") &&
        NoneAt(src.dir, ("._" + src.name).c_str())) {
        drav::ea::CarriedNothing(src.path.c_str(), dst.path.c_str(), dstFd, isDir, opt.move,
                                 inShare, opt.noMediaIndex == 1 ? 0 : 1);
        return;
    }
    CopySideFiles(opt, src.path.c_str(), dst.path.c_str(), srcFs, dstFs, inShare);
}

// szOut must have room for kPathMax bytes. The replacement's own error code reaches only the log,
// as the caller finds DRAV_E_COPY_SYSTEM recorded instead; file changes just the wording of the
// message.
bool FatSafeName(const char *szPath, char *szOut, bool file, std::source_location where) {
    if (CopyStrReplaceFATReservedChar(szPath, szOut, static_cast<int>(kPathMax)) == 0) return true;
    int code = QLIBCErrGet();
    if (file)
        qlibc::LogAt(where, LOG_ERR, "failed to replace FAT filename = %s, reason=[0x%04X]", szPath,
                     code);
    else
        qlibc::LogAt(where, LOG_ERR, "failed to replace FAT filename=[%s], reason=[0x%04X]", szPath,
                     code);
    qlibc::ErrAt(DRAV_E_COPY_SYSTEM, where);
    return false;
}

}  // namespace drav::copy
