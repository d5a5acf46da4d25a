#include <dirent.h>

#include <cerrno>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/platform/smb_attr.h"
#include "drav_share.h"

int DRAVBackupCleanDirArchiveBit(const char *szDir) {
    if (szDir == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::DirPtr dir(opendir(szDir));
    if (!dir) {
        QLIBC_LOG(LOG_ERR, "opendir() failed!! szDir=[%s], errno=[%d/%m]", szDir, errno);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    const int fd = dirfd(dir.get());
    if (fd < 0) {
        QLIBC_LOG(LOG_ERR,
                  "Fail to get the file descriptor associated with the directory stream (%s), "
                  "errno=[%d/%m]",
                  szDir, errno);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    // A file system that does not know the request keeps its bits: not a failure.
    (void)qlibc::platform::SmbAttr().fileControl(fd, qlibc::platform::kSmbClearArchive, szDir);
    return 0;
}
