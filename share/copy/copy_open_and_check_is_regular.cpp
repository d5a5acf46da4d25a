/*
 * Opens an entry and returns its descriptor only if what was opened is a regular file. The kind is
 * read from the open descriptor, not from the name beforehand, so it holds for the very file
 * returned even if the name is replaced meanwhile. The path form is the directory form run with
 * AT_FDCWD.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/cxx/owners.h"
#include "share/copy/copy_internal.h"

namespace {

// The kind of the open file into the records asked for: false after logging.
bool StatOpen(int fd, const char *szPath, struct stat *pStat, DRAVSTAT *pDravStat, mode_t *pKind) {
    if (pStat != nullptr) {
        if (fstat(fd, pStat) != 0) {
            QLIBC_LOG(LOG_ERR, "stat src: [%s] [(%d)%m]", szPath, errno);
            return false;
        }
        *pKind = pStat->st_mode;
    }
    if (pDravStat != nullptr) {
        if (QLIBCFileFStat(fd, DRAVST_BASIC | DRAVST_CRTIME, pDravStat) != 0) {
            QLIBC_LOG(LOG_ERR, "stat src: [%s] [(%d)%m]", szPath, errno);
            return false;
        }
        *pKind = pDravStat->st_mode;
    }
    return true;
}

}  // namespace

namespace drav::copy {

int OpenRegularAt(int dir, const char *szName, const char *szPath, int flags, int mode,
                  struct stat *pStat, DRAVSTAT *pDravStat) {
    qlibc::Fd fd(openat(dir, szName, flags | O_CLOEXEC, static_cast<mode_t>(mode)));
    if (!fd.Ok()) return QLIBC_FAIL(QLIBC_E_OPEN);
    // Stays 0 when neither record is asked for; S_ISREG(0) is false, so the open would then fail
    // for a regular file too.
    mode_t kind = 0;
    // The descriptor's owner keeps the failure's errno when it closes.
    if (!StatOpen(fd.Get(), szPath, pStat, pDravStat, &kind) || !S_ISREG(kind)) return -1;
    // From here the caller owns the descriptor and must close it.
    return fd.Release();
}

}  // namespace drav::copy

int DRAVCopyOpenAndCheckIsRegular(const char *szPath, int flags, int mode, struct stat *pStat,
                                  DRAVSTAT *pDravStat) {
    if (szPath == nullptr || (pStat == nullptr && pDravStat == nullptr))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    return drav::copy::OpenRegularAt(AT_FDCWD, szPath, szPath, flags, mode, pStat, pDravStat);
}
