/*
 * Rebuilds the trust file and the list of usable domains from wbinfo. The verbose output must be
 * on disk before the loop starts, because DRAVWinTrustDomainFQDNGet reads each domain's DNS name
 * from it. A domain is listed when the machine account authenticates there; the machine's own
 * domain is listed either way. When authentication fails, Diagnose logs how far the contact got.
 */
#include <string>

#include "core/cxx/file.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "service/win/win_trust.h"

namespace {

// Clears a time-out from the error state, so that the next call starts clean.
void ClearTimeout() {
    // Other errors are kept for the caller.
    if (QLIBCErrGet() == QLIBC_E_TIMEOUT) QLIBCErrSet(0);
}

// Why the machine account of a domain does not authenticate, in the log.
void Diagnose(const char *szDomain, const char *szFQDN, bool own) {
    using drav::win::kNet;
    // The own domain needs no -S, as net finds its server from the configuration; for another
    // domain the DNS name is given as the server.
    int rc = own ? QLIBCExecTimedWithEnv(5, kNet, "ads", "info", nullptr)
                 : QLIBCExecTimedWithEnv(5, kNet, "ads", "info", "-S", szFQDN, nullptr);
    ClearTimeout();
    // The tests narrow the cause down: if info answers, LDAP works and the authentication failed;
    // if only the lookup answers, DNS works and LDAP does not.
    if (rc == 0) {
        QLIBC_LOG(LOG_ERR, "domain [%s] auth/bind fail", szDomain);
        return;
    }
    rc = QLIBCExecTimedWithEnv(5, kNet, "lookup", "DC", szFQDN, nullptr);
    ClearTimeout();
    if (rc == 0)
        QLIBC_LOG(LOG_ERR, "domain [%s] LDAP service fail", szDomain);
    else
        QLIBC_LOG(LOG_ERR, "domain [%s] DNS check LDAP srv fail", szDomain);
}

// Whether the machine account authenticates in the domain, within 30 seconds.
bool MachineAccountWorks(const char *szDomain, const char *szFQDN, bool own) {
    using drav::win::kNet;
    // Cleared first, so that a time-out seen afterwards comes from this call.
    QLIBCErrSet(0);
    int rc = own ? QLIBCExecTimedWithEnv(30, kNet, "ads", "auth", "-P", nullptr)
                 : QLIBCExecTimedWithEnv(30, kNet, "ads", "auth", "-S", szFQDN, "-P", nullptr);
    ClearTimeout();
    if (rc == 0) return true;
    Diagnose(szDomain, szFQDN, own);
    return false;
}

}  // namespace

int DRAVWinTrustDomainInfoUpdate(void) {
    using namespace drav::win;
    if (!TrustDomainSupported()) return QLIBC_FAIL(QLIBC_E_DENIED);
    qlibc::SzListPtr probe(QLIBCSzListAlloc(1024));
    if (!probe) return -1;
    // While a builder runs, the update reports success and leaves both files as they are.
    if (BuilderRunning(kUserPidFile) || BuilderRunning(kGroupPidFile)) return 0;
    if (ToolToFile({kWbinfo, "-e", "--verbose"}, kTrustDomainInfo) != 0) {
        QLIBC_LOG(LOG_ERR, "can't get domain trust info " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    std::string out;
    if (!ToolOutput({kWbinfo, "-e"}, &out)) {
        QLIBC_LOG(LOG_ERR, "can't get domain trust list " QLIBC_ERR_STATE_FMT,
                  QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    bool ads = DRAVWinSecurityIsADS() == 1;
    std::string list;
    for (std::string_view line : qlibc::Lines(out)) {
        if (line.empty()) continue;
        std::string domain(line);
        bool own = IsOwnDomain(domain.c_str());
        char szFQDN[256];
        // The order of the tests matters: szFQDN is filled by the lookup and read only after it
        // succeeded. A failing domain can take 30 + 5 + 5 = 40 seconds, one after the other.
        bool works = ads &&
                     DRAVWinTrustDomainFQDNGet(domain.c_str(), szFQDN, sizeof(szFQDN)) == 0 &&
                     MachineAccountWorks(domain.c_str(), szFQDN, own);
        if (works || own) list += domain + "\n";
    }
    // Replaced whole once every domain was asked: the list never reads cut or empty.
    int code =
        qlibc::file::ReplaceWhole(kDomainList, list, qlibc::file::OwnerOrDefault(kDomainList));
    if (code != 0) return QLIBC_FAIL(code);
    return 0;
}
