#include <cerrno>
#include <string>

#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "drav_share.h"
#include "service/svcshare/svcshare_internal.h"
#include "share/share/share_internal.h"

namespace {

using namespace drav::svcshare;
using MResultPtr = qlibc::Owner<QLIBMRESULT, QLIBCMResultFree>;

int ShareRemove(const DRAV_SERVICE_INFO &serv) {
    MResultPtr result(QLIBCMResultAlloc());
    if (!result) return -1;
    DRAVSHARE *pShare = nullptr;
    const int got = DRAVShareGet(serv.name, &pShare);
    drav::SharePtr share(pShare);
    if (got != 0 || !share) {
        QLIBC_LOG(LOG_ERR, "[%X]DRAVShareGetCaseLess , ShareName=%s", QLIBCErrGet(), serv.name);
        return QLIBC_FAIL(DRAV_E_SHARE_NOENT);
    }
    const char *names[] = {share->szName};
    QLIBMRESULT *pResult = result.release();
    const int rc = DRAVShareDelete(names, 1, 1, &pResult);
    result.reset(pResult);
    if (rc < 0) {
        QLIBC_LOG(LOG_ERR, "[%X] Failed to remove share %s", QLIBCErrGet(), share->szName);
        return -1;
    }
    (void)DRAVFileServiceReload();
    return 0;
}

// Only the service's own folder on a mounted volume is removed: the link's
// target may have been pointed anywhere.
bool OwnFolder(const DRAV_SERVICE_INFO &serv) {
    if (serv.volumePath[0] == '\0' ||
        std::string(serv.linkTarget) != std::string(serv.volumePath) + "/" + serv.sharePath)
        return false;
    DRAVVOLINFOLIST vol = {};
    return DRAVMountVolInfoGet(serv.volumePath, &vol) == 0 && vol.mounted != 0;
}

}  // namespace

int DRAVServiceShareRemove(DRAV_SERVICE_INFO *psInfo) {
    if (psInfo == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (psInfo->shareType == 1) return ShareRemove(*psInfo);
    if (psInfo->linkTarget[0] == '\0' || DRAVShareCheckFolderState(psInfo->linkTarget) != 1)
        return 0;
    if (!OwnFolder(*psInfo)) {
        QLIBC_LOG(LOG_ERR, "Failed to rmdir : %s (not the service's folder)", psInfo->linkTarget);
        return QLIBC_FAIL(DRAV_E_SHARE_NOT_REMOVED);
    }
    // Entered from "/" without a link and removed through the descriptors of
    // that walk: a link on the way is refused, and one swapped in later
    // redirects nothing.
    qlibc::dirs::Place place;
    if (!qlibc::dirs::OpenParent(psInfo->linkTarget, &place)) {
        if (errno != ELOOP && errno != EINVAL) return 0;
        drav::share::RefusePath(psInfo->linkTarget);
        return -1;
    }
    if (!qlibc::dirs::RemoveTree(place.dir.Get(), place.name.c_str())) {
        QLIBC_LOG(LOG_ERR, "Failed to rmdir : %s", psInfo->linkTarget);
        return QLIBC_FAIL(DRAV_E_SHARE_NOT_REMOVED);
    }
    return 0;
}
