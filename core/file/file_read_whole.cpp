/*
 * Reads a whole file into a string through one descriptor, so that the checks and the status
 * concern the very file read.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/cxx/file.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"

namespace qlibc::file {

int ReadWhole(const char *szPath, std::string *pOut, const WholeFrom &from, struct stat *pSt) {
    pOut->clear();
    qlibc::Fd fd(open(szPath, O_RDONLY | O_CLOEXEC | (from.noLink ? O_NOFOLLOW : 0)));
    if (!fd.Ok()) return QLIBC_E_OPEN;
    struct stat st;
    if (fstat(fd.Get(), &st) != 0) return QLIBC_E_READ;
    if (from.regularOnly && !S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return QLIBC_E_OPEN;
    }
    // Filled before the read, so a failed read still leaves the status.
    if (pSt != nullptr) *pSt = st;
    return ReadToEnd(fd.Get(), pOut) ? 0 : QLIBC_E_READ;
}

}  // namespace qlibc::file
