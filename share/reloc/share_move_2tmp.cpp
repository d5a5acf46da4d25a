/*
 * Parks a directory in its own volume's "@tmp" by renaming it, so no data is copied. The path is
 * parsed for its volume root, the staging folder is opened or made, the directory is renamed to a
 * name ending in the current time, and its EA data follows. The caller gets the new path in its
 * buffer.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/cxx/fixed.h"
#include "core/platform/machine.h"
#include "core/qlibc.h"
#include "drav_storage.h"
#include "share/reloc/reloc_internal.h"
#include "share/share/share_internal.h"

int DRAVShareMove2Tmp(const char *szPath, char *szBuf, int cbBuf) {
    using namespace drav::reloc;
    if (szPath == nullptr || szBuf == nullptr || cbBuf < 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    DRAV_VOLUME_PATH vol;
    if (DRAVVolumePathParse(szPath, &vol) != 0) return QLIBC_FAIL(DRAV_E_SHARE_PATH);
    const std::string root(vol.szVolPath);
    const std::string staging = root + "/@tmp";
    // The staging directory is made and the directory moved into it only
    // through paths without links.
    const qlibc::dirs::Make make{.mode = 0777};
    qlibc::Fd dir;
    const drav::share::DirOpen made = drav::share::OpenShareDir(staging.c_str(), &make, &dir);
    if (made == drav::share::DirOpen::kRefused) return -1;
    if (made != drav::share::DirOpen::kDone) {
        // A file in the way, as mkdir(2) names it.
        const int err = errno == ENOTDIR ? EEXIST : errno;
        // The log's %m reads errno, so errno is set to match the number printed.
        errno = err;
        QLIBC_LOG(LOG_ERR, "Failed to mkdir [%s], errno=%d/%m", staging.c_str(), err);
        return QLIBC_FAIL(err == ENOSPC  ? QLIBC_E_NOSPACE
                          : err == EROFS ? DRAV_E_MOVE_READONLY
                                         : DRAV_E_MKDIR);
    }
    // The part after the root keeps its leading slash: "/volume1/photo" at time 1000 becomes
    // "/volume1/@tmp/photo.1000".
    const std::string target = staging + (szPath + root.size()) + "." +
                               std::to_string(static_cast<long>(qlibc::platform::Machine().now()));
    const drav::share::DirOpen moved = drav::share::RenamePath(szPath, target.c_str());
    if (moved == drav::share::DirOpen::kRefused) return -1;
    if (moved != drav::share::DirOpen::kDone)
        return QLIBC_FAIL(errno == EROFS ? DRAV_E_MOVE_READONLY : DRAV_E_MOVE_RENAME);
    // The directory has already moved by now, so a failure here is logged and the call still
    // succeeds.
    if (DRAVEACopy(szPath, target.c_str(), 1, 0, -1, -1, 0, 1) != 0)
        QLIBC_LOG(LOG_ERR, "Fail to move the EA of %s to %s." QLIBC_ERR_STATE_FMT, szPath,
                  target.c_str(), QLIBC_ERR_STATE_ARGS);
    if (cbBuf > 0) (void)qlibc::CopyCut(szBuf, cbBuf, target);
    return 0;
}
