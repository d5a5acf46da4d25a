#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/owners.h"
#include "core/platform/xattr.h"
#include "share/ea/ea_internal.h"

namespace {

// The resource fork written through the file's own descriptor: its fork is
// opened from it, never looked up by name again, and only a regular fork of
// one link is written (the fixture's fork is a file beside it, where a hard
// link could be planted; the seam replaces that one whole).
int ForkSet(const qlibc::dirs::Place &place, int fd, const char *szShown, const void *pValue,
            int cbValue, int flags) {
    struct stat st;
    if (fstat(fd, &st) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to stat(%s). %m", szShown);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) return QLIBC_FAIL(QLIBC_E_NOENT);
    drav::ea::ForkAccess access(fd, st);
    const qlibc::platform::XattrOps &xattr = qlibc::platform::Xattr();
    struct stat fst;
    {
        const qlibc::Fd rsrc(xattr.openFork(place.dir.Get(), place.name.c_str(), fd, O_RDONLY));
        if (!rsrc.Ok() || fstat(rsrc.Get(), &fst) != 0 || !S_ISREG(fst.st_mode) ||
            fst.st_nlink != 1) {
            if (rsrc.Ok()) errno = EINVAL;
            QLIBC_LOG(LOG_ERR, "Fail to open(%s/rsrc). %m", szShown);
            return -1;
        }
    }
    if (flags == XATTR_REPLACE && fst.st_size == 0) {
        errno = ENODATA;
        return -1;
    }
    if (flags == XATTR_CREATE && fst.st_size != 0) {
        errno = EEXIST;
        return -1;
    }
    if (xattr.writeFork(place.dir.Get(), place.name.c_str(), fd, pValue,
                        static_cast<size_t>(cbValue)) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to write(%s/rsrc). %m", szShown);
        return -1;
    }
    sync();
    return 0;
}

}  // namespace

int drav::ea::XattrSetAt(const qlibc::dirs::Place &place, int fd, const char *szShown,
                         const char *szName, const void *pValue, int cbValue, int flags) {
    if (strcmp(szName, kResourceForkName) == 0)
        return ForkSet(place, fd, szShown, pValue, cbValue, flags);
    return qlibc::platform::Xattr().set(fd, szName, pValue, static_cast<size_t>(cbValue), flags);
}

int DRAVEAXattrSet(const char *szPath, const char *szName, const void *pValue, int cbValue,
                   int flags) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath")) return -1;
    if (!QLIBC_CHECK_ARG(szName != nullptr, "((void *)0) != szName")) return -1;
    if (!QLIBC_CHECK_ARG(pValue != nullptr, "((void *)0) != szValue")) return -1;
    if (!QLIBC_CHECK_ARG(cbValue >= 0, "0 <= cbValue")) return -1;
    qlibc::dirs::Place place;
    qlibc::Fd fd(drav::ea::OpenForXattrs(szPath, &place));
    if (!fd.Ok()) {
        QLIBC_LOG(LOG_ERR, "Fail to open(%s). %m", szPath);
        return -1;
    }
    return drav::ea::XattrSetAt(place, fd.Get(), szPath, szName, pValue, cbValue, flags);
}
