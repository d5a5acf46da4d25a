#include <cerrno>

#include "core/cxx/dirs.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/platform/smb_attr.h"
#include "drav_share.h"

int DRAVBackupCleanDirArchiveBit(const char *szDir) {
    if (szDir == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Under a share: no link on the path is followed.
    qlibc::Fd dir(qlibc::dirs::OpenPath(szDir));
    if (!dir.Ok()) {
        QLIBC_LOG(LOG_ERR, "opendir() failed!! szDir=[%s], errno=[%d/%m]", szDir, errno);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    // A file system that does not know the request keeps its bits: not a failure.
    (void)qlibc::platform::SmbAttr().fileControl(dir.Get(), qlibc::platform::kSmbClearArchive,
                                                 szDir);
    return 0;
}
