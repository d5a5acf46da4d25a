/*
 * Reads one extended attribute into the caller's buffer, or returns just its size when cbValue is
 * 0. The resource fork name takes its own path through ForkGet, which reads the fork as a file and
 * reports errors as an attribute call would; other names go straight to the platform's get on the
 * same descriptor.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "core/platform/xattr.h"
#include "share/ea/ea_internal.h"

namespace {

// The resource fork read through the file's own descriptor (as ForkSet writes it).
int ForkGet(const qlibc::dirs::Place &place, int fd, const char *szPath, void *pValue,
            int cbValue) {
    struct stat st;
    if (fstat(fd, &st) != 0) return QLIBC_FAIL(QLIBC_E_FSTAT);
    if (S_ISDIR(st.st_mode)) return QLIBC_FAIL(QLIBC_E_NOENT);
    // Declared before rsrc, so it outlives the fork's descriptor on each return path.
    drav::ea::ForkAccess access(fd, st);
    qlibc::Fd rsrc(
        qlibc::platform::Xattr().openFork(place.dir.Get(), place.name.c_str(), fd, O_RDONLY));
    struct stat fst;
    if (!rsrc.Ok()) {
        if (errno == ENOENT) return -1;
        QLIBC_LOG(LOG_ERR, "Fail to open(%s/rsrc). %m", szPath);
        return -1;
    }
    if (fstat(rsrc.Get(), &fst) != 0 || !S_ISREG(fst.st_mode)) {
        errno = EINVAL;
        QLIBC_LOG(LOG_ERR, "Fail to stat(%s/rsrc). %m", szPath);
        return -1;
    }
    // An empty fork counts as a missing attribute. errno is set last so that the caller sees
    // ENODATA.
    if (fst.st_size == 0) {
        QLIBC_ERR(QLIBC_E_NOENT);
        errno = ENODATA;
        return -1;
    }
    // The length is returned as an int, so a larger fork can't be reported.
    if (fst.st_size > INT32_MAX) return QLIBC_FAIL(QLIBC_E_BUFFER);
    int length = static_cast<int>(fst.st_size);
    // A size query ends here, before pValue, which may then be null, is touched.
    if (cbValue == 0) return length;
    // No partial value is given: a 300-byte fork with cbValue 256 fails with ERANGE.
    if (cbValue < length) {
        QLIBC_ERR(DRAV_E_EA_RANGE);
        errno = ERANGE;
        return -1;
    }
    if (!qlibc::ReadExactly(rsrc.Get(), pValue, static_cast<size_t>(length))) {
        QLIBC_LOG(LOG_ERR, "Fail to read(%s/rsrc). %m", szPath);
        return -1;
    }
    return length;
}

}  // namespace

int DRAVEAXattrGet(const char *szPath, const char *szName, void *pValue, int cbValue) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath")) return -1;
    if (!QLIBC_CHECK_ARG(szName != nullptr, "((void *)0) != szName")) return -1;
    if (!QLIBC_CHECK_ARG((cbValue > 0 && pValue != nullptr) || cbValue == 0,
                         "((0 < cbValue && NULL != szValue) || 0 == cbValue)"))
        return -1;
    const bool fork = strcmp(szName, drav::ea::kResourceForkName) == 0;
    qlibc::dirs::Place place;
    qlibc::Fd fd(drav::ea::OpenForXattrs(szPath, &place));
    if (!fd.Ok()) {
        // For ordinary attributes no library error is set here; only the fork path maps errno to
        // one.
        if (!fork) return -1;
        return QLIBC_FAIL(errno == ENOENT ? QLIBC_E_NOENT : QLIBC_E_FSTAT);
    }
    if (fork) return ForkGet(place, fd.Get(), szPath, pValue, cbValue);
    return static_cast<int>(
        qlibc::platform::Xattr().get(fd.Get(), szName, pValue, static_cast<size_t>(cbValue)));
}
