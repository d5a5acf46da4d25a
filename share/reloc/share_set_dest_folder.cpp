#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/qlibc.h"
#include "share/reloc/reloc_internal.h"

int DRAVShareSetDestFolder(const char *szPath, int keep, int mode) {
    using namespace drav::reloc;
    if (szPath == nullptr || szPath[0] == '\0') return QLIBC_FAIL(QLIBC_E_PARAM);
    struct stat st;
    if (stat(szPath, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (keep != 0) return 0;
        if (QLIBCExec("/bin/rm", "-Rf", szPath, nullptr, nullptr) != 0) {
            QLIBC_LOG(LOG_ERR, "Failed to rmdir : %s", szPath);
            return QLIBC_FAIL(kErrClean);
        }
    }
    // The mode exactly as asked, whatever the process's umask.
    if (mkdir(szPath, static_cast<mode_t>(mode)) != 0 ||
        chmod(szPath, static_cast<mode_t>(mode)) != 0) {
        int err = errno;
        QLIBC_LOG(LOG_ERR, "Failed to mkdir : %s , reason=%s", szPath, strerror(err));
        return QLIBC_FAIL(err == ENOSPC ? QLIBC_E_NOSPACE : kErrMkdir);
    }
    return 0;
}
