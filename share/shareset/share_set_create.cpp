#include <sys/stat.h>

#include "core/platform/smb_attr.h"
#include "share/shareset/shareset_internal.h"

namespace drav::shareset {

namespace {

// Step 12: an encrypted share's lower directory beside its path.
int LowerDirReady(DRAVSHARE *pNew) {
    if (ShareCheckAndSetWriteBio(pNew->szPath) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", pNew->szName);
    std::string lower;
    if (!LowerPathGet(pNew, &lower)) return -1;
    int state = DRAVShareCheckFolderState(lower.c_str());
    if (state < 0) return -1;
    if (state == 0 && !MakeShareDir(lower.c_str(), "-Rf")) return -1;
    (void)chmod(lower.c_str(), 0777);
    return 0;
}

}  // namespace

int CreateSteps(DRAV_SHARE_DB *pDB, DRAVSHARE *pNew) {
    const char *path = pNew->szPath;
    const int writable = ShareVolumeWritableCheck(path);
    if (writable == 0 && QLIBCErrGet() != DRAV_E_MOVE_READONLY) return -1;
    const int state = DRAVShareCheckFolderState(path);
    if (state < 0) return -1;
    // A read-only volume takes a share only in a directory it holds already,
    // as it is.
    if (state == 0) {
        if (writable == 0) return -1;
        if (!MakeShareDir(path, "-f")) return -1;
    }
    if (writable != 0) {
        if (qlibc::platform::SmbAttr().keepPermission(path) <= 0) (void)chmod(path, 0777);
        if ((pNew->status & DRAV_SHARE_ENCRYPTED) != 0 && LowerDirReady(pNew) != 0) return -1;
    }
    return DRAVShareDBSet(pDB, nullptr, pNew);
}

}  // namespace drav::shareset
