/*
 * Joins a domain by net's rpc method. The NetBIOS domain name is settled first, in the work record
 * itself, since the later steps read it from there. WINICheckAndJoinDomain then makes the join,
 * and only when it has succeeded does ErrWINISmbConfModify1 change smb.conf, so a failed join
 * leaves that file alone.
 */
#include <cstring>

#include "core/cxx/fixed.h"
#include "service/win/win_join.h"

int WININt4Join(DRAV_WIN_JOIN_INFO *pWork) {
    using namespace drav::win;
    constexpr const char kStep[] = "WININt4Join";
    QLIBC_LOG(LOG_ERR, "Use rpc join");
    if (pWork == nullptr || pWork->szName == nullptr || pWork->szUser == nullptr ||
        pWork->szPassword == nullptr) {
        QLIBC_LOG(LOG_ERR, "rpc join:invalid parameter");
        return -1;
    }
    char *nb = pWork->szNetbiosDomain;
    if (nb[0] != '\0') QLIBC_LOG(LOG_ERR, "rpc join: use NetBios name=%s", nb);
    if (NetbiosFromDCs(pWork, "rpc")) {
        const char *szVia = pWork->szKDCList[0] != '\0' ? pWork->szKDCList : pWork->szRealm;
        // A name without a dot, such as "CORP", is taken as the NetBIOS name itself;
        // "corp.example.com" has to be looked up through the servers in szVia.
        if (strchr(pWork->szName, '.') == nullptr) {
            qlibc::CopyCut(nb, sizeof(pWork->szNetbiosDomain), pWork->szName);
            QLIBC_LOG(LOG_ERR, "rpc join: use NetBios name=%s", nb);
        } else if (szVia[0] == '\0') {
            QLIBC_LOG(LOG_ERR, "rpc join: query netbios name failed");
            return -1;
        } else if (WINIWorkgroup(nb, 127, szVia) == 0) {
            QLIBC_LOG(LOG_ERR, "rpc join: get domain netbios name=%s", nb);
        }
    }
    if (IsHostNameDomainName(nb)) {
        (void)DRAVWinState1Set(kStep, kInvalidWorkgroup);
        return -1;
    }
    // The PDC's address for the tools that follow; neither answer is checked.
    if (ToolToFile({kNet, "lookup", "dc", nb}, kPdcIpFile) != 0)
        (void)ToolToFile({kNet, "lookup", "pdc", nb}, kPdcIpFile);
    // The two zeros mean no ADS and no signing; the configuration step below must get the same
    // pair.
    if (WINICheckAndJoinDomain(pWork, 0, 0) != 0) {
        QLIBC_LOG_OP(LOG_ERR, kStep, " rpc join failed\n");
        return -1;
    }
    if (ErrWINISmbConfModify1(pWork, 0, 0) != 0) {
        QLIBC_LOG_OP(LOG_ERR, kStep, " modify configuration failed\n");
        (void)DRAVWinState1Set(kStep, kErrorSystem);
        return -1;
    }
    return 0;
}
