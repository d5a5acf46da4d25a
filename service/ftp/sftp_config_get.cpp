/*
 * Fills an SFTP configuration from the FTP settings and the SFTP keys in the info file, and
 * releases it again. The flags choose the parts: bit 1 loads the settings, where a failure fails
 * the call, and bit 2 adds the chroot user list. The caller owns the strings and list in a filled
 * configuration and gives them back through DRAVSFTPConfigFree.
 */
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "drav_service.h"
#include "service/ftp/ftp_internal.h"

namespace {

bool Settings(DRAV_SFTP_CONFIG *pConf) {
    DRAV_FTP_CONFIG ftp;
    if (DRAVFTPConfigGet(&ftp) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get ftp config. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return false;
    }
    char port[16] = "";
    if (QLIBCFileGetKeyValue(drav::ftp::kInfo, "sftpPort", port, sizeof(port), 0) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get sftpPort of dravinfo.conf. " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return false;
    }
    pConf->enabled = drav::ftp::InfoKeyIsYes("runsftp") == 1 ? 1 : 0;
    pConf->userChroot = ftp.userChroot;
    pConf->anonymousLogin = ftp.anonymousLogin;
    pConf->anonymousChroot = ftp.anonymousChroot;
    pConf->transferLog = ftp.transferLog;
    pConf->port = static_cast<int>(strtol(port, nullptr, 10));
    // An empty port text parses to 0 as well, so an unset port also becomes 22.
    if (pConf->port == 0) pConf->port = 22;
    if (ftp.szAnonymousRoot[0] != '\0') {
        // The source is a local struct, so the configuration needs a copy that outlives this
        // function.
        pConf->szAnonymousRoot = strdup(ftp.szAnonymousRoot);
        if (pConf->szAnonymousRoot == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, false);
    }
    return true;
}

// A list that cannot be had is no failure of the call: the field stays NULL.
void ChrootUsers(DRAV_SFTP_CONFIG *pConf) {
    qlibc::SzListPtr list(QLIBCSzListAlloc(1024));
    if (!list) {
        QLIBC_LOG(LOG_ERR, "Failed to malloc for list. " QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return;
    }
    if (DRAVFTPChrootUserEnum(qlibc::InOut(list)) < 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get chroot user list. " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return;
    }
    // Ownership moves to the configuration; without the release the list would be freed on return.
    pConf->pChrootUsers = list.release();
}

}  // namespace

int DRAVSFTPConfigGet(int flags, DRAV_SFTP_CONFIG *pConf) {
    if (pConf == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad parameters");
        return -1;
    }
    // Zeroed first so that the cleanup after a failed Settings finds only NULL or owned pointers.
    // Pointers already in the struct are overwritten, not freed.
    memset(pConf, 0, sizeof(*pConf));
    if ((flags & 1) != 0 && !Settings(pConf)) {
        DRAVSFTPConfigFree(pConf);
        return -1;
    }
    if ((flags & 2) != 0) ChrootUsers(pConf);
    return 0;
}

void DRAVSFTPConfigFree(DRAV_SFTP_CONFIG *pConf) {
    if (pConf == nullptr) return;
    free(pConf->szAnonymousRoot);
    QLIBCSzListFree(pConf->pChrootUsers);
    // Clearing the pointers keeps a second call from freeing the same memory again.
    memset(pConf, 0, sizeof(*pConf));
}
