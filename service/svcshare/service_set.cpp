#include <cstring>
#include <string>

#include "drav/share_owners.h"
#include "drav_share.h"
#include "service/svcshare/svcshare_internal.h"
#include "share/share/share_internal.h"

namespace {

using namespace drav::svcshare;

// The service's place on the volume and whether it must be made there: 0, or
// -1 for a share type of no service.
int TargetOf(const DRAV_SERVICE_INFO &serv, const std::string &volume, std::string *pTarget,
             bool *pMake) {
    switch (serv.shareType) {
        case 1: {
            DRAVSHARE *pShare = nullptr;
            const bool found = DRAVShareGet(serv.name, &pShare) == 0 && pShare != nullptr;
            drav::SharePtr share(pShare);
            *pTarget = volume + "/" + (found ? share->szName : serv.name);
            *pMake = !found;
            return 0;
        }
        case 0:
        case 2: {
            *pTarget = volume + "/" +
                       (serv.shareType == 2 ? kDatabaseDir + std::string("/") : "@") + serv.name;
            // Looked at without following a link, as a share's directory is: a
            // folder planted as a link is refused, never linked to.
            qlibc::Fd dir;
            const drav::share::DirOpen found =
                drav::share::OpenShareDir(pTarget->c_str(), nullptr, &dir);
            if (found == drav::share::DirOpen::kRefused) return -1;
            *pMake = found != drav::share::DirOpen::kDone;
            return 0;
        }
        default:
            QLIBC_ERR(QLIBC_E_PARAM);
            QLIBC_LOG(LOG_ERR, "Error share type for service = %d", serv.id);
            return -1;
    }
}

}  // namespace

int DRAVServiceSet(SERV_SHARE_ID id, const char *szVolPath) {
    if (!QLIBC_CHECK_ARG(szVolPath != nullptr, "((void *)0) != szVolPath") ||
        !QLIBC_CHECK_ARG(*szVolPath != '\0', "0 != *szVolPath"))
        return -1;
    DRAV_SERVICE_INFO serv = {};
    if (DRAVServiceSettingGet(id, &serv) < 0) {
        QLIBC_LOG(LOG_ERR, "[%X] Failed to Get info of service id = %d: VolPath = %s",
                  QLIBCErrGet(), id, szVolPath);
        return -1;
    }
    // A linked service changes only when it goes to another volume; one without
    // a link gets its link and no data moves.
    const bool elsewhere = strcmp(szVolPath, serv.volumePath) != 0;
    const bool moveData = serv.linked != 0 && elsewhere;
    const bool setLink = serv.linked == 0 || elsewhere;
    std::string target;
    bool make = false;
    if (TargetOf(serv, szVolPath, &target, &make) < 0) return -1;
    // The link's target must fit the record that reads it back: refused, never cut.
    if (target.size() > kTargetMax) {
        QLIBC_LOG(LOG_ERR, "Target of service %s too long: %s", serv.name, target.c_str());
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (make && DRAVServiceVolumeSet(&serv, target.c_str()) != 0) {
        QLIBC_LOG(LOG_ERR, "[%X] Failed to DRAVServiceVolumeSet : VolPath = %s , szVol=%s",
                  QLIBCErrGet(), target.c_str(), serv.name);
        return -1;
    }
    if (moveData && DRAVServiceVolumeChange(&serv, szVolPath) < 0) return -1;
    if (setLink && DRAVServiceLinkSet(id, target.c_str()) != 0) {
        QLIBC_LOG(LOG_ERR, "[%X] Failed to Set link for sharename = %s", QLIBCErrGet(),
                  target.c_str());
        return -1;
    }
    return 0;
}
