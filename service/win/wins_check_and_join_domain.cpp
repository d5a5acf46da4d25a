#include <unistd.h>

#include <cstdio>

#include "core/cxx/owners.h"
#include "service/win/win_join.h"

namespace {

constexpr const char kStep[] = "WINICheckAndJoinDomain";

// Only host names and addresses with an optional port go to the join command.
bool UsableServer(const std::string &entry) {
    if (entry.empty() || entry.find('*') != std::string::npos) return false;
    for (unsigned char c : entry)
        if (!isalnum(c) && c != '-' && c != '.' && c != ':') return false;
    return true;
}

bool WriteSmbAds(const DRAV_WIN_JOIN_INFO &work, bool ads, bool sign) {
    qlibc::FilePtr fp(fopen(drav::win::kSmbAds, "we"));
    if (!fp) {
        QLIBC_LOG(LOG_ERR, "can't open smb.ads");
        (void)DRAVWinState1Set(kStep, "Error System.");
        return false;
    }
    bool ok;
    if (ads)
        ok = fprintf(fp.get(), "[global]\nsecurity=ads\nworkgroup=%s\n%srealm=%s\n",
                     work.szNetbiosDomain, sign ? "client ldap sasl wrapping=sign\n" : "",
                     work.szRealm) > 0;
    else
        ok = fprintf(fp.get(),
                     "[global]\nsecurity=domain\nworkgroup=%s\nrealm=*\n"
                     "client NTLMv2 auth=no\n",
                     work.szNetbiosDomain) > 0;
    if (work.szDCList[0] != '\0') (void)fprintf(fp.get(), "password server=%s\n", work.szDCList);
    if (fflush(fp.get()) != 0) ok = false;
    if (!ok) {
        QLIBC_LOG(LOG_ERR, "write smb.ads fail");
        if (ads) (void)DRAVWinState1Set(kStep, "Error System.");
    }
    return ok;
}

int Join(const DRAV_WIN_JOIN_INFO &work, bool ads, const char *szServer) {
    std::vector<std::string> args = {
        drav::win::kNet, ads ? "ads" : "rpc", "join", "-U", work.szUser, "-s", drav::win::kSmbAds};
    if (szServer != nullptr) {
        args.push_back("-S");
        args.push_back(szServer);
    }
    return drav::win::ToolFeeding(args, work.szPassword, drav::win::kLastJoinInfo);
}

int CheckAndJoin(const DRAV_WIN_JOIN_INFO &work, bool ads, bool sign) {
    std::vector<std::string> servers;
    if (work.szDCList[0] != '\0') servers = drav::win::SplitCommas(work.szDCList);
    if (!WriteSmbAds(work, ads, sign)) return -1;
    int rc = Join(work, ads, nullptr);
    // ADS: the controllers one by one from the end of the list.
    for (size_t i = servers.size(); ads && rc != 0 && i > 0; --i)
        if (UsableServer(servers[i - 1])) rc = Join(work, ads, servers[i - 1].c_str());
    if (rc != 0) {
        (void)DRAVWinState1Set(kStep, "join domain fail");
        return -1;
    }
    QLIBC_LOG(LOG_ERR, "joined domain %s", sign ? "with signing" : "");
    return 0;
}

}  // namespace

int WINICheckAndJoinDomain(const DRAV_WIN_JOIN_INFO *pWork, int blAds, int blSign) {
    if (!QLIBC_CHECK_ARG(nullptr != pWork, "((void *)0) != pWork") ||
        !QLIBC_CHECK_ARG(nullptr != pWork->szUser, "((void *)0) != pWork->szUser") ||
        !QLIBC_CHECK_ARG(nullptr != pWork->szPassword, "((void *)0) != pWork->szPassword"))
        return -1;
    if (!drav::win::JoinFieldsClean(*pWork, kStep)) return -1;
    int rc = CheckAndJoin(*pWork, blAds != 0, blSign == 1);
    (void)unlink(drav::win::kSmbAds);
    return rc;
}
