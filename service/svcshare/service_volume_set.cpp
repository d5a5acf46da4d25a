/*
 * Makes the place a service will use, at a path the caller has already composed. Share type 1 is
 * registered as a shared folder with the administrator's access, while types 0 and 2 get a plain
 * folder with the service owner and mode. Neither way touches the service's link.
 */
#include <string>

#include "drav_share.h"
#include "service/svcshare/svcshare_internal.h"

namespace {

using namespace drav::svcshare;

int ShareMake(const DRAV_SERVICE_INFO &serv, const char *szSharePath) {
    std::string name = serv.name, path = szSharePath;
    std::string comment = "System default shared folder", admin = "admin", none;
    // The camera recordings are read by the administrator; every other
    // service's share is written by the administrator.
    const bool recordings = serv.id == 9;
    // The record holds bare pointers into the strings above, so they must outlive the DRAVShareSet
    // call. Unused lists point to an empty string, not null.
    DRAVSHARE share = {};
    share.szName = name.data();
    share.szComment = comment.data();
    share.szPath = path.data();
    share.szNoAccessList = none.data();
    share.szWriteList = recordings ? none.data() : admin.data();
    share.szReadList = recordings ? admin.data() : none.data();
    share.fType = recordings ? DRAV_SHARE_FTYPE_RO : DRAV_SHARE_FTYPE_RW;
    share.fBrowseable = 1;
    share.status = DRAVShareDefaultStatusGet(serv.name);
    // A share that already exists counts as made, so a repeated call succeeds and still reloads
    // the file services.
    if (DRAVShareSet(nullptr, &share, nullptr) != 0 && QLIBCErrGet() != DRAV_E_SHARE_EXISTS) {
        QLIBC_LOG(LOG_ERR, "[%X] failed to Set share", QLIBCErrGet());
        return -1;
    }
    (void)DRAVFileServiceReload();
    return 0;
}

}  // namespace

int DRAVServiceVolumeSet(DRAV_SERVICE_INFO *psInfo, const char *szSharePath) {
    if (!QLIBC_CHECK_ARG(psInfo != nullptr, "((void *)0) != psInfo") ||
        !QLIBC_CHECK_ARG(szSharePath != nullptr, "((void *)0) != szSharePath") ||
        !QLIBC_CHECK_ARG(*szSharePath != '\0', "0 != *szSharePath"))
        return -1;
    // Checked before the branch, so only types 0 and 2 reach FolderMake.
    if (psInfo->shareType < 0 || psInfo->shareType > 2) return QLIBC_FAIL(QLIBC_E_PARAM);
    if (psInfo->shareType == 1) return ShareMake(*psInfo, szSharePath);
    if (FolderMake(szSharePath, kFolderMake) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to prepare path [%s] " QLIBC_ERR_STATE_FMT, szSharePath,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
