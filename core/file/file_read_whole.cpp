#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/cxx/file.h"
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
    if (pSt != nullptr) *pSt = st;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd.Get(), buf, sizeof(buf));
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return QLIBC_E_READ;
        }
        pOut->append(buf, static_cast<size_t>(n));
    }
}

}  // namespace qlibc::file
