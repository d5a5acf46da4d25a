#include "core/platform/ext_stat.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/platform/seam.h"

namespace qlibc::platform {
namespace {

// The record keeps 32-bit seconds; a time outside that range is pinned to its
// edge rather than wrapped into a time on the other side of 1970.
int32_t Seconds32(int64_t sec) {
    if (sec > INT32_MAX) return INT32_MAX;
    if (sec < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(sec);
}

void FillBasic(const struct statx &x, DRAVSTAT *pSt) {
    pSt->st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    pSt->st_ino32 = static_cast<uint32_t>(x.stx_ino);
    pSt->st_mode = x.stx_mode;
    pSt->st_nlink = x.stx_nlink;
    pSt->st_uid = x.stx_uid;
    pSt->st_gid = x.stx_gid;
    pSt->st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
    pSt->st_size = static_cast<int64_t>(x.stx_size);
    pSt->st_blksize = x.stx_blksize;
    pSt->st_blocks = x.stx_blocks;
    pSt->st_atime_sec = Seconds32(x.stx_atime.tv_sec);
    pSt->st_atime_nsec = x.stx_atime.tv_nsec;
    pSt->st_mtime_sec = Seconds32(x.stx_mtime.tv_sec);
    pSt->st_mtime_nsec = x.stx_mtime.tv_nsec;
    pSt->st_ctime_sec = Seconds32(x.stx_ctime.tv_sec);
    pSt->st_ctime_nsec = x.stx_ctime.tv_nsec;
    pSt->st_ino = x.stx_ino;
}

// As the appliance kernel does: the standard fields only with DRAVST_BASIC, the
// creation time only with DRAVST_CRTIME (0 where the file system keeps none);
// everything else in the record is left as the caller had it.
int StatxInto(int dirFd, const char *szPath, int atFlags, unsigned flags, DRAVSTAT *pSt) {
    struct statx x;
    memset(&x, 0, sizeof(x));
    if (statx(dirFd, szPath, atFlags | AT_NO_AUTOMOUNT, STATX_BASIC_STATS | STATX_BTIME, &x) != 0)
        return -1;
    if (flags & DRAVST_BASIC) FillBasic(x, pSt);
    if (flags & DRAVST_CRTIME) {
        bool known = (x.stx_mask & STATX_BTIME) != 0;
        pSt->st_crtime_sec = known ? Seconds32(x.stx_btime.tv_sec) : 0;
        pSt->st_crtime_nsec = known ? x.stx_btime.tv_nsec : 0;
    }
    return 0;
}

// The caseless lookup of the appliance kernel: an exact name wins; otherwise each
// missing component is looked for in its directory ignoring (ASCII) case.
int ResolveCaseless(const char *szPath, std::string *pOut) {
    struct stat st;
    if (lstat(szPath, &st) == 0) {
        *pOut = szPath;
        return 0;
    }
    std::string_view rest(szPath);
    std::string resolved = rest.starts_with('/') ? "/" : "";
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty()) continue;
        std::string exact = resolved + std::string(part);
        if (part == "." || part == ".." || lstat(exact.c_str(), &st) == 0) {
            resolved = exact;
        } else {
            // Through links on the way, as the exact lookup goes.
            const qlibc::Fd dir(open(resolved.empty() ? "." : resolved.c_str(),
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!dir.Ok()) return -1;
            bool found = false;
            const auto each = [&](const qlibc::dirs::Met &m, qlibc::dirs::FirstError *) {
                found = strlen(m.name) == part.size() &&
                        strncasecmp(m.name, part.data(), part.size()) == 0;
                if (found) resolved += m.name;
                return found;
            };
            if (!qlibc::dirs::EachEntryIn(dir.Get(), each)) return -1;
            if (!found) {
                errno = ENOENT;
                return -1;
            }
        }
        if (!rest.empty()) resolved += '/';
    }
    *pOut = resolved;
    return 0;
}

int StatByPath(const char *szPath, unsigned flags, DRAVSTAT *pSt, int atFlags) {
    if (!(flags & DRAVST_IS_CASELESS)) return StatxInto(AT_FDCWD, szPath, atFlags, flags, pSt);
    std::string real;
    if (ResolveCaseless(szPath, &real) != 0) return -1;
    return StatxInto(AT_FDCWD, real.c_str(), atFlags, flags, pSt);
}

int DefaultStatPath(const char *szPath, unsigned flags, DRAVSTAT *pSt) {
    return StatByPath(szPath, flags, pSt, 0);
}

int DefaultStatPathNoFollow(const char *szPath, unsigned flags, DRAVSTAT *pSt) {
    return StatByPath(szPath, flags, pSt, AT_SYMLINK_NOFOLLOW);
}

int DefaultStatFd(int fd, unsigned flags, DRAVSTAT *pSt) {
    return StatxInto(fd, "", AT_EMPTY_PATH, flags, pSt);
}

int DefaultSetTimes(const char *szPath, const struct timespec *pTimes, int atFlags) {
    return utimensat(AT_FDCWD, szPath, pTimes, atFlags);
}

// This kernel has no call that sets a creation time.
int DefaultSetCrtime(const char *, const struct timespec *) {
    errno = ENOSYS;
    return -1;
}

const ExtStatOps kDefault = {DefaultStatPath, DefaultStatPathNoFollow, DefaultStatFd,
                             DefaultSetTimes, DefaultSetCrtime};
// No fixture: the default touches only the files it is given.
constinit Seam<ExtStatOps> g_seam(kDefault, nullptr);

}  // namespace

const ExtStatOps &ExtStat() {
    return g_seam.Current();
}

const ExtStatOps *SetExtStat(const ExtStatOps *pOps) {
    return g_seam.Install(pOps);
}

}  // namespace qlibc::platform
