/*
 * Makes the join itself by running net with a configuration file written just for it. WriteSmbAds
 * prepares that file, Join runs the command with the password fed in, and CheckAndJoin repeats the
 * command against single servers for ADS. The entry point checks the fields before anything is
 * written and removes the file after success and failure alike. Changing smb.conf is left to
 * ErrWINISmbConfModify1.
 */
#include <unistd.h>

#include <string>

#include "core/cxx/file.h"
#include "core/cxx/text.h"
#include "service/win/win_join.h"

namespace {

constexpr const char kStep[] = "WINICheckAndJoinDomain";

// Only host names and addresses with an optional port go to the join command.
bool UsableServer(std::string_view entry) {
    if (entry.empty() || entry.find('*') != std::string_view::npos) return false;
    // "dc1.example.com:389" and "2001:db8::10" pass, "dc_1" does not. The unsigned type matters,
    // as isalnum is undefined for negative values.
    for (unsigned char c : entry)
        if (!isalnum(c) && c != '-' && c != '.' && c != ':') return false;
    return true;
}

int WriteSmbAds(const DRAV_WIN_JOIN_INFO &work, bool ads, bool sign) {
    const std::string workgroup = work.szNetbiosDomain;
    // These are the same keys that SetKeys puts into smb.conf for a member, so a change to one
    // belongs in the other too. Signing applies to the ADS form only.
    std::string conf = ads ? "[global]\nsecurity=ads\nworkgroup=" + workgroup + "\n" +
                                 (sign ? "client ldap sasl wrapping=sign\n" : "") +
                                 "realm=" + work.szRealm + "\n"
                           : "[global]\nsecurity=domain\nworkgroup=" + workgroup +
                                 "\nrealm=*\nclient NTLMv2 auth=no\n";
    if (work.szDCList[0] != '\0') conf += std::string("password server=") + work.szDCList + "\n";
    // Replaced whole, never cut: the join command reads only a complete file.
    int code = qlibc::file::ReplaceWhole(drav::win::kSmbAds, conf,
                                         qlibc::file::OwnerOrDefault(drav::win::kSmbAds));
    if (code == QLIBC_E_OPEN) {
        QLIBC_LOG(LOG_ERR, "can't open smb.ads");
        (void)DRAVWinState1Set(kStep, "Error System.");
        return QLIBC_FAIL(code);
    }
    if (code != 0) {
        QLIBC_LOG(LOG_ERR, "write smb.ads fail");
        if (ads) (void)DRAVWinState1Set(kStep, "Error System.");
        return QLIBC_FAIL(code);
    }
    return 0;
}

int Join(const DRAV_WIN_JOIN_INFO &work, bool ads, const char *szServer) {
    // -U carries just the user name; the password is fed in separately. The result is the tool's
    // exit status, or -1 when it could not be run.
    std::vector<std::string> args = {
        drav::win::kNet, ads ? "ads" : "rpc", "join", "-U", work.szUser, "-s", drav::win::kSmbAds};
    if (szServer != nullptr) {
        args.push_back("-S");
        args.push_back(szServer);
    }
    return drav::win::ToolFeeding(args, work.szPassword, drav::win::kLastJoinInfo);
}

int CheckAndJoin(const DRAV_WIN_JOIN_INFO &work, bool ads, bool sign) {
    std::vector<std::string_view> servers;
    if (work.szDCList[0] != '\0') servers = qlibc::Split(work.szDCList, ',');
    if (WriteSmbAds(work, ads, sign) != 0) return -1;
    // The first try names no server. For ADS the list "a,b,c" is then tried as c, b, a until one
    // returns 0; an unusable entry is skipped and leaves rc as it was. The index counts from the
    // size down to 1 and reads i - 1, since a size_t cannot go below zero.
    int rc = Join(work, ads, nullptr);
    // ADS: the controllers one by one from the end of the list.
    for (size_t i = servers.size(); ads && rc != 0 && i > 0; --i)
        if (UsableServer(servers[i - 1])) rc = Join(work, ads, std::string(servers[i - 1]).c_str());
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
    // The result is kept in rc so that the file is removed before returning.
    int rc = CheckAndJoin(*pWork, blAds != 0, blSign == 1);
    (void)unlink(drav::win::kSmbAds);
    return rc;
}
