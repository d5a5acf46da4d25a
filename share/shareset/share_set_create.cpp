#include <sys/stat.h>

#include "core/cxx/owners.h"
#include "core/platform/smb_attr.h"
#include "share/share/share_internal.h"
#include "share/shareset/shareset_internal.h"

namespace drav::shareset {

namespace {

// A share's directory, never through a link: its descriptor in
// pDir; with mayMake a missing one is made with mode 0777 under the umask, a
// file in the way unlinked first. False after the log line: a link or dot
// part on the path records DRAV_E_SHARE_PATH, a directory not made 0x0B00;
// without mayMake a missing directory records nothing.
bool ShareDirReady(const char *szPath, bool mayMake, qlibc::Fd *pDir,
                   std::source_location where = std::source_location::current()) {
    // Made as mkdir(2) makes it: the kernel may answer that this mode stays.
    const qlibc::dirs::Make make{.mode = 0777, .replaceFile = true, .umasked = true};
    switch (drav::share::OpenShareDir(szPath, mayMake ? &make : nullptr, pDir, where)) {
        case drav::share::DirOpen::kDone:
            return true;
        case drav::share::DirOpen::kNone:
        case drav::share::DirOpen::kRefused:
            return false;
        case drav::share::DirOpen::kFailed:
            break;
    }
    qlibc::LogAt(where, LOG_ERR, "Failed to mkdir , path=%s\n", szPath);
    qlibc::ErrAt(QLIBC_E_WRITE, where);
    return false;
}

// An encrypted share's lower directory beside its path.
int LowerDirReady(DRAVSHARE *pNew) {
    if (ShareCheckAndSetWriteBio(pNew->szPath) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to Check and Set write bio of share[%s]", pNew->szName);
    std::string lower;
    if (!LowerPathGet(pNew, &lower)) return -1;
    qlibc::Fd dir;
    if (!ShareDirReady(lower.c_str(), true, &dir)) return -1;
    (void)fchmod(dir.Get(), 0777);
    return 0;
}

}  // namespace

int CreateSteps(DRAV_SHARE_DB *pDB, DRAVSHARE *pNew) {
    const char *path = pNew->szPath;
    const int writable = ShareVolumeWritableCheck(path);
    if (writable == 0 && QLIBCErrGet() != DRAV_E_MOVE_READONLY) return -1;
    // A read-only volume takes a share only in a directory it holds already,
    // as it is.
    qlibc::Fd dir;
    if (!ShareDirReady(path, writable != 0, &dir)) return -1;
    if (writable != 0) {
        if (qlibc::platform::SmbAttr().keepPermission(path) <= 0) (void)fchmod(dir.Get(), 0777);
        if ((pNew->status & DRAV_SHARE_ENCRYPTED) != 0 && LowerDirReady(pNew) != 0) return -1;
    }
    return DRAVShareDBSet(pDB, nullptr, pNew);
}

}  // namespace drav::shareset
