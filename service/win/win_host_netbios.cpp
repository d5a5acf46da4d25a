/*
 * Finds the host's own NetBIOS name, compares it with a domain's, and fills in a missing domain
 * name from the listed controllers.
 */
#include <strings.h>

#include <cstring>

#include "core/cxx/fixed.h"
#include "service/win/win_join.h"
#include "service/win/win_neighbours.h"

namespace drav::win {

int HostNetbiosNameGet(char *szName, int cb) {
    // 64 bytes is the least accepted, and what IsHostNameDomainName passes.
    if (szName == nullptr || cb < 64) return -1;
    memset(szName, 0, static_cast<size_t>(cb));
    // A name set in smb.conf wins over the system's host name; an empty entry counts as none.
    if (QLIBCFileGetKeyValue(kSmbConf, "netbios name", szName, cb, 0) > 0 && szName[0] != '\0')
        return 0;
    std::string host = HostName();
    if (!host.empty()) {
        qlibc::CopyCut(szName, cb, host);
        return 0;
    }
    szName[0] = '\0';
    QLIBC_LOG(LOG_ERR, "can't get HostName");
    return -1;
}

bool IsHostNameDomainName(const char *szNetbios) {
    char szHost[64] = {};
    if (HostNetbiosNameGet(szHost, sizeof(szHost)) != 0 || szHost[0] == '\0') return false;
    // Case is ignored, as NetBIOS names do not depend on it.
    if (strcasecmp(szHost, szNetbios) != 0) return false;
    QLIBC_LOG(LOG_ERR, "XJ HostName [%s] is the same as DC netbios name [%s]", szHost, szNetbios);
    return true;
}

bool NetbiosFromDCs(DRAV_WIN_JOIN_INFO *pWork, const char *szVia) {
    char *nb = pWork->szNetbiosDomain;
    if (nb[0] == '\0' && pWork->szDCList[0] != '\0' && WINIWorkgroup(nb, 127, pWork->szDCList) == 0)
        QLIBC_LOG(LOG_ERR, "%s join: get domain netbios name=%s", szVia, nb);
    // True only when the name is still empty and no definite server was listed. After a failed
    // lookup "*" gives true and "dc1" gives false; a name already present gives false.
    return nb[0] == '\0' && (pWork->szDCList[0] == '\0' || strchr(pWork->szDCList, '*') != nullptr);
}

}  // namespace drav::win
