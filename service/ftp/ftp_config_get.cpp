/*
 * Fills the FTP configuration structure from the system information file. Two texts are read
 * first, then a table maps each remaining plain key to an integer field, and last the secure mode
 * is worked out from three keys together. An absent key takes a default, but a value that cannot
 * be read or does not fit ends the call with -1 and a partly filled structure.
 */
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"
#include "drav_service.h"
#include "service/ftp/ftp_internal.h"

namespace {

enum class Kind { kYes, kNumber };

// Ties a key to the field it fills through a pointer to member, so a new yes/no or number setting
// needs only a row in the table.
struct IntKey {
    const char *szKey;
    int DRAV_FTP_CONFIG::*field;
    Kind kind;
};

constexpr IntKey kIntKeys[] = {
    {"ftp_trans_ext_ip", &DRAV_FTP_CONFIG::externalIP, Kind::kYes},
    {"ftpflowcontrol", &DRAV_FTP_CONFIG::flowControl, Kind::kYes},
    {"ftpmaxuploadrate", &DRAV_FTP_CONFIG::uploadRateLimit, Kind::kNumber},
    {"ftpmaxdownloadrate", &DRAV_FTP_CONFIG::downloadRateLimit, Kind::kNumber},
    {"ftpanonymouslogin", &DRAV_FTP_CONFIG::anonymousLogin, Kind::kYes},
    {"ftpanonymouschroot", &DRAV_FTP_CONFIG::anonymousChroot, Kind::kYes},
    {"ftplowport", &DRAV_FTP_CONFIG::passiveLowPort, Kind::kNumber},
    {"ftphighport", &DRAV_FTP_CONFIG::passiveHighPort, Kind::kNumber},
    {"ftpsupportutf8", &DRAV_FTP_CONFIG::utf8, Kind::kYes},
    {"ftpmaxconnperip", &DRAV_FTP_CONFIG::connectionsPerAddress, Kind::kNumber},
    {"ftpxferlog", &DRAV_FTP_CONFIG::transferLog, Kind::kYes},
    {"ftp_enable_fxp", &DRAV_FTP_CONFIG::fxp, Kind::kYes},
    {"ftpUserChroot", &DRAV_FTP_CONFIG::userChroot, Kind::kYes},
};

// The key's value into buf: false when it cannot be read or does not fit; an
// absent key gives the empty text.
bool Read(const char *szKey, char *buf, int cb) {
    // Emptied beforehand so that an absent key leaves a valid empty text for the callers to
    // compare.
    buf[0] = '\0';
    return QLIBCFileGetKeyValue(drav::ftp::kInfo, szKey, buf, cb, 0) >= 0;
}

// Modes: 0 off, 1 plain only, 2 secure only, 3 both. With "runftpd" yes, "ftpenablessl" absent and
// "ftponlyssl" no, the result is 3; an unknown "ftpenablessl" text gives 0. All three keys must be
// readable, even those the outcome does not use.
bool SslMode(int *pMode) {
    char run[256], ssl[256], only[256];
    if (!Read("runftpd", run, sizeof(run)) || !Read("ftpenablessl", ssl, sizeof(ssl)) ||
        !Read("ftponlyssl", only, sizeof(only)))
        return false;
    if (strcasecmp(run, "yes") != 0) {
        *pMode = 0;
    } else if (ssl[0] == '\0') {
        // The older settings knew only "secure only" or both.
        *pMode = strcasecmp(only, "yes") == 0 ? 2 : 3;
    } else if (strcasecmp(ssl, "nosecure") == 0) {
        *pMode = 1;
    } else if (strcasecmp(ssl, "onlysecure") == 0) {
        *pMode = 2;
    } else {
        *pMode = strcasecmp(ssl, "both") == 0 ? 3 : 0;
    }
    return true;
}

}  // namespace

int DRAVFTPConfigGet(DRAV_FTP_CONFIG *pConf) {
    if (!QLIBC_CHECK_ARG(pConf != nullptr, "((void *)0) != pConf")) return -1;
    memset(pConf, 0, sizeof(*pConf));
    if (!Read("ftpport", pConf->szPort, sizeof(pConf->szPort)) ||
        !Read("ftpanonymousroot", pConf->szAnonymousRoot, sizeof(pConf->szAnonymousRoot)))
        return -1;
    if (pConf->szPort[0] == '\0') strcpy(pConf->szPort, "21");
    for (const IntKey &k : kIntKeys) {
        char value[256];
        if (!Read(k.szKey, value, sizeof(value))) return -1;
        // An absent key gives 0 for either kind, as strtol finds no digits in an empty text; "120"
        // gives 120.
        pConf->*k.field = k.kind == Kind::kYes ? (strcasecmp(value, "yes") == 0 ? 1 : 0)
                                               : static_cast<int>(strtol(value, nullptr, 10));
    }
    return SslMode(&pConf->sslMode) ? 0 : -1;
}
