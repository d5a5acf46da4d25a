/*
 * Two helpers for the create, change and encryption steps: one renames a directory, the other
 * finds an encrypted share's lower directory, and both log failures under the source location
 * passed in.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/cxx/fixed.h"
#include "share/share/share_internal.h"
#include "share/shareset/shareset_internal.h"

namespace drav::shareset {

bool RenameShareDir(const char *szFrom, const char *szTo, std::source_location where) {
    const drav::share::DirOpen done = drav::share::RenamePath(szFrom, szTo, where);
    if (done != drav::share::DirOpen::kFailed) return done == drav::share::DirOpen::kDone;
    // Kept before the log call, which may change errno: EROFS becomes DRAV_E_MOVE_READONLY, other
    // values QLIBC_E_RENAME.
    const int err = errno;
    qlibc::LogAt(where, LOG_ERR, "Failed to rename[%s]->[%s], errno=%m", szFrom, szTo);
    qlibc::ErrAt(err == EROFS ? DRAV_E_MOVE_READONLY : QLIBC_E_RENAME, where);
    return false;
}

bool LowerPathGet(DRAVSHARE *pShare, std::string *pOut, std::source_location where) {
    DRAV_SHARE_ENC_ACTION_ARG arg = {};
    if (!qlibc::CopyWhole(arg.name, pShare->szName)) {
        qlibc::ErrAt(QLIBC_E_PARAM, where);
    } else {
        arg.keyLength = static_cast<short>(pShare->lenEncKey);
        arg.pShare = pShare;
        // An action that succeeds but gives an empty path counts as a failure; pOut is written
        // only on success.
        if (DRAVShareEncryptionAction(DRAV_SHARE_ENC_PATH_GET, &arg) == 0 &&
            arg.lowerPath[0] != '\0') {
            *pOut = arg.lowerPath;
            return true;
        }
    }
    qlibc::LogAt(where, LOG_ERR, "get encpath [%s] failed.", pShare->szName);
    return false;
}

}  // namespace drav::shareset
