#include <fcntl.h>

#include <cerrno>

#include "core/cxx/dirs.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/platform/smb_attr.h"
#include "drav_share.h"

int DRAVBackupCleanFileArchiveBit(const char *szFile) {
    if (szFile == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Under a share: a link planted on the path clears nothing, a pipe does not block.
    qlibc::Fd fd(qlibc::dirs::OpenFile(szFile, O_RDONLY | O_NONBLOCK));
    if (!fd.Ok()) {
        QLIBC_LOG(LOG_ERR, "open() failed!! szFile=[%s], errno=[%d/%m]", szFile, errno);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    // A file system that does not know the request keeps its bits: not a failure.
    (void)qlibc::platform::SmbAttr().fileControl(fd.Get(), qlibc::platform::kSmbClearArchive,
                                                 szFile);
    return 0;
}
