/*
 * Tries to join an Active Directory domain, filling the gaps in the request on the way. AdsJoin
 * settles the realm first, then looks up the KDC addresses, finds the NetBIOS name, logs in
 * through Kerberos and finally joins and writes the configuration through WINIAdsJoinSetConf. Each
 * step reads what earlier ones left in the shared DRAV_WIN_JOIN_INFO, so their order matters: the
 * KDC and NetBIOS lookups both use the realm. The realm probe passes its answer on through the
 * file kAdsInfoFile.
 */
#include <strings.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/fixed.h"
#include "core/cxx/text.h"
#include "service/win/win_join.h"
#include "service/win/win_neighbours.h"

namespace drav::win {
namespace {

constexpr const char kAdsStep[] = "WINIAdsJoin";

// "net ads info" with -w, -S and, for an address, -I: its answer into adsinfo.
bool AdsInfo(const std::string &target, bool withAddress) {
    // The flags are tried in turn until one run returns 0, and its output is what GetRealm reads
    // afterwards. "-I" takes an address, so the loop ends before it when the target is a NetBIOS
    // name.
    for (const char *szFlag : {"-w", "-S", "-I"}) {
        if (!withAddress && strcmp(szFlag, "-I") == 0) break;
        if (ToolToFile({kNet, "ads", "info", szFlag, target}, kAdsInfoFile) == 0) return true;
    }
    return false;
}

// WINIAdsInfoGet: the realm probe over the controllers of a list.
bool AdsInfoGet(const char *szList) {
    if (szList[0] == '\0') {
        QLIBC_LOG(LOG_ERR, "Invalid parameter, empty IP list");
        return false;
    }
    for (std::string_view entry : qlibc::Split(szList, ',')) {
        if (entry.find('*') != std::string_view::npos) continue;
        const HostPort hp = SplitHostPort(entry);
        if (!hp.host.empty() && AdsInfo(hp.host, true)) return true;
    }
    return false;
}

// WINIGetRealm: the realm as the domain reports it, else the dotted name.
bool GetRealm(DRAV_WIN_JOIN_INFO *pWork) {
    // The controllers are asked first and the NetBIOS name only if none of them answered. A failed
    // probe, an unreadable file or an empty "Realm" value does not end the search: a dotted domain
    // name can still serve as the realm below.
    bool probed = pWork->szDCList[0] != '\0' && AdsInfoGet(pWork->szDCList);
    if (!probed && pWork->szNetbiosDomain[0] != '\0')
        probed = AdsInfo(pWork->szNetbiosDomain, false);
    if (!probed) {
        QLIBC_LOG_OP(LOG_ERR, "WINIGetRealm", " can't get ads realm");
    } else {
        char szRealm[1024] = {};
        if (QLIBCFileGetKeyValue(kAdsInfoFile, "Realm", szRealm, sizeof(szRealm), 0) < 0) {
            QLIBC_LOG_OP(LOG_ERR, "WINIGetRealm", " can't open file adsinfo, error is [%d]", errno);
        } else if (szRealm[0] == '\0') {
            QLIBC_LOG(LOG_ERR, "get empty realm");
        } else if (QLIBCUnicodeUTF8StrCaseCmp(szRealm, pWork->szRealm) != 0) {
            qlibc::CopyCut(pWork->szRealm, sizeof(pWork->szRealm), szRealm);
            qlibc::Log(LOG_ERR, "write realm = %s", pWork->szRealm);
            QLIBC_LOG(LOG_ERR, "ads join: get FQDN=%s", pWork->szRealm);
        }
    }
    if (pWork->szRealm[0] != '\0') return true;
    if (strchr(pWork->szName, '.') != nullptr) {
        qlibc::CopyCut(pWork->szRealm, sizeof(pWork->szRealm), pWork->szName);
        QLIBC_LOG(LOG_ERR, "ads join: use FQDN=%s", pWork->szRealm);
        return true;
    }
    QLIBC_LOG_OP(LOG_ERR, kAdsStep, " ads get FQDN name fail");
    return false;
}

bool NetbiosName(DRAV_WIN_JOIN_INFO *pWork) {
    char *nb = pWork->szNetbiosDomain;
    if (nb[0] != '\0') {
        QLIBC_LOG(LOG_ERR, "ads join: use domain netbios name=%s", nb);
        return true;
    }
    // False ends the search: either a name was found, or the list names fixed controllers only and
    // nobody else is to be asked. Otherwise the KDC addresses are tried and then the realm, so
    // AdsJoin must have filled szKDCList by now.
    if (!NetbiosFromDCs(pWork, "ads")) return true;
    if ((pWork->szKDCList[0] != '\0' && WINIWorkgroup(nb, 127, pWork->szKDCList) == 0) ||
        WINIWorkgroup(nb, 127, pWork->szRealm) == 0) {
        QLIBC_LOG(LOG_ERR, "ads join: get domain netbios name=%s", nb);
        return true;
    }
    QLIBC_LOG(LOG_ERR, "ads join: query netbios name failed");
    return false;
}

// CheckDNSHostConflict: only logs when the domain's DNS names this appliance
// with an address that none of its interfaces holds.
void CheckDnsHostConflict(const DRAV_WIN_JOIN_INFO &work) {
    char szHost[64] = {};
    if (HostNetbiosNameGet(szHost, sizeof(szHost)) != 0) return;
    // Host "NAS1" in realm "CORP.EXAMPLE.COM" is looked up as "NAS1.CORP.EXAMPLE.COM", with room
    // for 20 addresses. One address held by a local interface is enough to rule out a conflict.
    std::vector<std::string> resolved = HostAddresses(std::string(szHost) + "." + work.szRealm, 20);
    if (resolved.empty()) return;
    std::vector<std::string> interfaces;
    if (!UpInterfaces(&interfaces) || interfaces.empty()) {
        QLIBC_LOG(LOG_ERR, "No net interface found.\n");
        return;
    }
    for (const std::string &name : interfaces)
        for (const std::string &address : resolved)
            if (InterfaceAddress(name) == address) return;
    QLIBC_LOG(LOG_ERR, "DNS server exist [%s] record, but it seems like an another client",
              work.szRealm);
}

bool Krb5Login(DRAV_WIN_JOIN_INFO *pWork) {
    if (WINIDoKrb5Login(pWork, 1) == 0) return true;
    // The attempt without the given addresses is made only when the list holds a '*'. A list of
    // fixed controllers is binding, and with an empty list the first failure is final.
    if (pWork->szDCList[0] == '\0' || strchr(pWork->szDCList, '*') == nullptr) {
        QLIBC_LOG(LOG_ERR, "krb5 login with ip failed");
        return false;
    }
    if (WINIDoKrb5Login(pWork, 0) == 0) return true;
    QLIBC_LOG(LOG_ERR, "krb5 login without ip failed");
    return false;
}

}  // namespace

bool AdsJoin(DRAV_WIN_JOIN_INFO *pWork) {
    QLIBC_LOG(LOG_ERR, "Use ads join");
    if (pWork->szName == nullptr || pWork->szUser == nullptr || pWork->szPassword == nullptr) {
        QLIBC_LOG(LOG_ERR, "ads join:invalid parameter");
        return false;
    }
    if (pWork->szRealm[0] != '\0')
        QLIBC_LOG(LOG_ERR, "ads join: use FQDN=%s", pWork->szRealm);
    else if (!GetRealm(pWork))
        return false;
    // Emptied so that a failed lookup leaves no stale addresses for NetbiosName. The failure
    // itself is only logged, because the realm can still lead to a controller.
    pWork->szKDCList[0] = '\0';
    if (DRAVWinISearchLDAP(pWork->szRealm) == 1 &&
        DRAVWinIGetKDCIP(pWork->szKDCList, sizeof(pWork->szKDCList)) == 1)
        QLIBC_LOG(LOG_ERR, "ads join: get dc ip=%s", pWork->szKDCList);
    else
        QLIBC_LOG(LOG_ERR, "ads join: dc ip failed");
    if (!NetbiosName(pWork)) return false;
    // A domain with the same name as this appliance is refused before the login, so no credentials
    // are used for it.
    if (IsHostNameDomainName(pWork->szNetbiosDomain)) {
        (void)DRAVWinState1Set(kAdsStep, kInvalidWorkgroup);
        return false;
    }
    if (pWork->szRealm[0] != '\0') CheckDnsHostConflict(*pWork);
    if (!Krb5Login(pWork)) return false;
    // The second call, with blSign 1, runs only if the first one failed in either the join or the
    // configuration step.
    return WINIAdsJoinSetConf(pWork, 0) == 0 || WINIAdsJoinSetConf(pWork, 1) == 0;
}

}  // namespace drav::win

// Joins first and changes the Samba configuration only after that succeeded. Returns 0 or -1; of
// the failures, only that of the configuration step sets the state text here.
int WINIAdsJoinSetConf(const DRAV_WIN_JOIN_INFO *pWork, int blSign) {
    if (!QLIBC_CHECK_ARG(nullptr != pWork, "((void *)0) != pWork")) return -1;
    if (WINICheckAndJoinDomain(pWork, 1, blSign) != 0) {
        QLIBC_LOG(LOG_ERR, "check and join failed (%d) (%d)", -1, blSign);
        return -1;
    }
    if (ErrWINISmbConfModify1(pWork, 1, blSign) != 0) {
        QLIBC_LOG(LOG_ERR, "modify configuration failed (%d)", blSign);
        (void)DRAVWinState1Set("WINIAdsJoinSetConf", drav::win::kErrorSystem);
        return -1;
    }
    return 0;
}
