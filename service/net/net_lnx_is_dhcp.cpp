#include <cstring>
#include <string>

#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "service/net/net_internal.h"

namespace {

int Check(const char *szIf) {
    std::string path = drav::net::IfcfgPath(szIf);
    char szProto[16] = "";
    if (QLIBCFileGetKeyValue(path.c_str(), "BOOTPROTO", szProto, sizeof(szProto), 0) <= 0) {
        QLIBC_LOG_OP(LOG_ERR, "BlDRAVLnxIsDHCP", " Get BOOTPROTO failed.(%X)", QLIBCErrGet());
        if (QLIBCFileSetKeyValue(path.c_str(), "BOOTPROTO", "static", "%s=%s\n") < 0)
            QLIBC_LOG_OP(LOG_ERR, "BlDRAVLnxIsDHCP",
                         " QLIBCFileSetKeyValue(%s, BOOTPROTO, static) failed.(%X)", path.c_str(),
                         QLIBCErrGet());
        return 0;
    }
    return strcmp(szProto, "dhcp") == 0 ? 1 : 0;
}

}  // namespace

int BlDRAVLnxIsDHCP(const char *szIf) {
    if (szIf == nullptr || szIf[0] == '\0') return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    // The name becomes part of the interface file's name, which may be written.
    if (!drav::net::IfNameValid(szIf)) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    // The interface file is only ever replaced whole: an account reads it without the lock.
    qlibc::NamedLock lock(qlibc::kHostLock, qlibc::LockMode::kShared, 5);
    if (!lock.MayRead()) {
        QLIBC_LOG_OP(LOG_ERR, "BlDRAVLnxIsDHCP", " QLIBCFileLock failed.");
        return 0;
    }
    int rc = Check(szIf);
    return rc;
}
