#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/platform/machine.h"
#include "core/qlibc.h"
#include "drav_storage.h"
#include "share/reloc/reloc_internal.h"

int DRAVShareMove2Tmp(const char *szPath, char *szBuf, int cbBuf) {
    using namespace drav::reloc;
    if (szPath == nullptr || szBuf == nullptr || cbBuf < 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    DRAV_VOLUME_PATH vol;
    if (DRAVVolumePathParse(szPath, &vol) != 0) return QLIBC_FAIL(kErrNotVolume);
    const std::string root(vol.szVolPath);
    const std::string staging = root + "/@tmp";
    struct stat st;
    if (stat(staging.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (mkdir(staging.c_str(), 0777) != 0) {
            int err = errno;
            QLIBC_LOG(LOG_ERR, "Failed to mkdir [%s], errno=%d/%m", staging.c_str(), err);
            return QLIBC_FAIL(err == ENOSPC  ? QLIBC_E_NOSPACE
                              : err == EROFS ? kErrReadOnly
                                             : kErrMkdir);
        }
        (void)chmod(staging.c_str(), 0777);
    }
    const std::string target = staging + (szPath + root.size()) + "." +
                               std::to_string(static_cast<long>(qlibc::platform::Machine().now()));
    if (rename(szPath, target.c_str()) != 0)
        return QLIBC_FAIL(errno == EROFS ? kErrReadOnly : kErrRename);
    if (DRAVEACopy(szPath, target.c_str(), 1, 0, -1, -1, 0, 1) != 0)
        QLIBC_LOG(LOG_ERR, "Fail to move the EA of %s to %s.[0x%04X %s:%d]", szPath, target.c_str(),
                  QLIBCErrGet(), QLIBCErrGetFile(), QLIBCErrGetLine());
    if (cbBuf > 0) snprintf(szBuf, static_cast<size_t>(cbBuf), "%s", target.c_str());
    return 0;
}
