/*
 * Fetches the user or group lists of several domains with the Samba net tool and puts them in
 * place for the database build. DomainUGListQuery takes the builder role through the pid file and
 * runs Query, which starts one child for each domain, waits for them, renames their answers over
 * the list files and calls DRAVWinDomainDBBuild. Parent and child share only the temporary file,
 * whose size tells the parent whether there was an answer.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/fixed.h"
#include "core/cxx/text.h"
#include "core/cxx/child.h"
#include "core/platform/machine.h"
#include "service/win/win_domain_lists.h"
#include "service/win/win_join.h"
#include "service/win/win_trust.h"

namespace drav::win {
namespace {

// Limits how many children one query can have running at the same time, since each domain gets its
// own.
constexpr int kMaxDomains = 2048;
constexpr const char *kGroupListObject[] = {"group", "list", "global", "local"};

using Args = std::vector<std::string>;

// 0 when the path is a file of non-zero size, else -1.
int WINIFileIsNonEmpty(const char *szPath) {
    DRAVSTAT st;
    return QLIBCFileStat(szPath, DRAVST_BASIC, &st) == 0 && st.st_size != 0 ? 0 : -1;
}

// The Samba tool's object words for a kind: "user", "group" or the global
// and local group list.
Args Object(const ListKind &kind, bool groupList) {
    // groupList matters for groups only: users give {"user"} either way, groups give {"group"} or
    // {"group", "list", "global", "local"}.
    if (strcmp(kind.szObject, "group") == 0 && groupList)
        return Args(std::begin(kGroupListObject), std::end(kGroupListObject));
    return {kind.szObject};
}

// Runs the Samba tool with its answer in szTmp (emptied first), standard error
// discarded, the secret (a password, or nothing) on its standard input: true
// when it exits with 0 and answered something.
bool Fetch(const Args &args, const std::string &secret, const char *szTmp, bool logEmpty) {
    qlibc::proc::ChildPlan plan;
    plan.outTo = {qlibc::proc::OutFile::How::kTruncate, szTmp};
    int status = 0;
    bool ran = qlibc::proc::RunFeeding(args, plan, secret, nullptr, &status);
    if (!qlibc::proc::Succeeded(ran, status)) {
        QLIBC_LOG(LOG_ERR, "Failed to system(%s).", qlibc::proc::ArgsText(args).c_str());
        return false;
    }
    // An exit status of 0 with no output is a failure too, so that callers go on to their next
    // server or account.
    if (WINIFileIsNonEmpty(szTmp) == 0) return true;
    if (logEmpty) QLIBC_LOG(LOG_ERR, "get domain user or group fail, get empty list");
    return false;
}

// A missing key or a failed read counts as no; only the exact value "yes" turns it on.
bool Nt4Enum() {
    char szValue[16] = {};
    return QLIBCFileGetKeyValue(kSmbInfoConf, "enable nt4 enum", szValue, sizeof(szValue), 0) > 0 &&
           strcmp(szValue, "yes") == 0;
}

// A trusted domain: its controllers with the machine account, five times.
int FetchTrusted(const char *szFQDN, const Args &method, const char *szTmp) {
    // For groups over rpc this makes: net rpc group list global local -S <szFQDN> -P.
    Args args = {kNet};
    args.insert(args.end(), method.begin(), method.end());
    args.insert(args.end(), {"-S", szFQDN, "-P"});
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (Fetch(args, "", szTmp, true)) return 0;
        (void)qlibc::platform::Machine().wait(-1, 3);
    }
    return 1;
}

// The appliance's own domain: its controllers with the stored domain
// administrator, then with the machine account.
int FetchOwn(const ListKind &kind, const char *szTmp) {
    bool ads = DRAVWinSecurityIsADS() == 1;
    bool nt4 = Nt4Enum();
    char szServers[128] = {};
    // A missing entry becomes an empty list, which the branches below take as a sign to look for a
    // server themselves.
    if (QLIBCFileGetKeyValue(kSmbConf, "password server", szServers, sizeof(szServers), 0) <= 0)
        szServers[0] = '\0';
    std::string method;
    bool groupList = false;
    Args extra;
    if (!ads) {
        method = "rpc";
        bool fromPdc = false;
        char szPdc[16];
        // With "*" or nothing configured, a PDC address that is found replaces the whole list. If
        // none is found, "*" stays, and the server loop passes over it.
        if ((szServers[0] == '\0' || strchr(szServers, '*') != nullptr) &&
            DRAVWinPDCIPGet(szPdc) == 1) {
            qlibc::CopyCut(szServers, sizeof(szServers), szPdc);
            fromPdc = true;
        }
        // The long group form is used with a PDC found here or with no server at all; a configured
        // server is asked for plain "group".
        groupList = fromPdc || szServers[0] == '\0';
    } else {
        method = "ads";
        char szRealm[256] = {};
        // With NT4 enumeration on, an ADS member asks over rpc and names the realm as its server
        // in the attempts that name no other. Without a realm it stays with ads.
        if (nt4 && QLIBCFileGetKeyValue(kSmbConf, "realm", szRealm, sizeof(szRealm), 0) > 0) {
            extra = {"-S", szRealm};
            method = "rpc";
            groupList = true;
        }
        // DRAVWinIGetKDCIP gives its addresses separated by commas, the form the loop below
        // splits. When it fails the list stays empty and the attempts without a listed server
        // follow.
        if (szServers[0] == '\0' && DRAVWinIGetKDCIP(szServers, sizeof(szServers)) != 1)
            QLIBC_LOG(LOG_ERR, "query domain user/group fail using kdc ip=%s", szServers);
    }
    Args object = Object(kind, groupList);
    std::string objectText = qlibc::proc::ArgsText(object);
    Args base = {kNet, method};
    base.insert(base.end(), object.begin(), object.end());

    char szDomain[129], szUser[1025], szPassword[1025];
    bool haveUser = DRAVWinWbinfoAuthUserGet(szDomain, sizeof(szDomain), szUser, sizeof(szUser),
                                             szPassword, sizeof(szPassword)) == 0;
    // From here the password lives only in this string, which is wiped at the end. A new return
    // between the two would leave it in memory.
    std::string password = haveUser ? szPassword : "";
    explicit_bzero(szPassword, sizeof(szPassword));
    int rc = 1;
    bool anyServer = false;
    // The first answer ends the loop; each server is tried with the administrator and then with
    // the machine account. "dc1:389,*" gives one attempt round, for dc1, as the port is dropped
    // and "*" is skipped.
    for (std::string_view field : qlibc::Split(szServers, ',')) {
        std::string server = SplitHostPort(field).host.substr(0, 63);
        if (server.empty() || server.find('*') != std::string::npos) continue;
        anyServer = true;
        Args admin = base, machine = base;
        // szUser is read only when haveUser is set, as the buffer has no defined content
        // otherwise. The password is handed to Fetch for standard input and never becomes an
        // argument.
        admin.insert(admin.end(), {"-S", server, "-U", haveUser ? szUser : ""});
        if (haveUser && Fetch(admin, password, szTmp, false)) {
            rc = 0;
            break;
        }
        QLIBC_LOG(LOG_ERR, "Failed to get %s %s from DC ip %s with domain admin account.",
                  method.c_str(), objectText.c_str(), server.c_str());
        machine.insert(machine.end(), {"-S", server, "-P"});
        if (Fetch(machine, "", szTmp, false)) {
            rc = 0;
            break;
        }
        QLIBC_LOG(LOG_ERR, "Failed to get %s %s from DC ip %s with machine account.",
                  method.c_str(), objectText.c_str(), server.c_str());
    }
    // The administrator is tried without a listed server only when the loop had none to ask.
    if (rc != 0 && !anyServer) {
        Args admin = base;
        admin.insert(admin.end(), {"-U", haveUser ? szUser : ""});
        admin.insert(admin.end(), extra.begin(), extra.end());
        if (haveUser && Fetch(admin, password, szTmp, false)) rc = 0;
        if (rc != 0)
            QLIBC_LOG(LOG_ERR, "Failed to get %s %s with domain admin account.", method.c_str(),
                      objectText.c_str());
    }
    // The last resort, also after every listed server has failed: the machine account with no
    // listed server, leaving the choice to the tool unless extra names the realm.
    if (rc != 0) {
        Args machine = base;
        machine.push_back("-P");
        machine.insert(machine.end(), extra.begin(), extra.end());
        if (Fetch(machine, "", szTmp, false)) rc = 0;
        if (rc != 0)
            QLIBC_LOG(LOG_ERR, "Failed to get %s %s with machine account.", method.c_str(),
                      objectText.c_str());
    }
    qlibc::Wipe(&password);
    return rc;
}

// A child of the runner that runs fetch and ends with its result; the child's
// pid, -1.
pid_t InChild(const qlibc::FunctionRef<int()> &fetch) {
    // Does not wait: Query collects the pid later, which lets the fetches of several domains
    // overlap.
    qlibc::proc::ChildPlan plan;
    plan.keepStdio = true;
    qlibc::proc::Child child;
    if (!child.Call(fetch, plan)) QLIBC_LOG(LOG_ERR, "Failed to fork(). errno=[%d/%m]", errno);
    return child.Pid();
}

// One domain's fetch, from the start of its child until its answer is in place.
struct Fetching {
    // The suffix of the list file, upper-cased because DRAVWinDomainDBBuild looks for the list
    // under that name.
    std::string upper;
    std::string tmp;
    qlibc::Fd hold;  // the temporary's lock, until its list is in place
    // Stays at -1 until a child has started; entries without one are passed over when the results
    // are collected.
    pid_t pid = -1;
};

int Query(int type, const QLIBSZLIST *pListDomain) {
    // The type must be one that KindOf knows, as the result is used unchecked.
    // DRAVWinDomainUGListBuild tests it before it starts the child.
    const ListKind &kind = *KindOf(type);
    char szWorkgroup[128];
    if (DRAVWinWorkgroupGet(szWorkgroup, sizeof(szWorkgroup)) != 0) return -1;
    bool ads = DRAVWinSecurityIsADS() == 1 && !Nt4Enum();
    // The words for trusted domains: {"ads", "user"} on a plain ADS member, or {"rpc", "group",
    // "list", "global", "local"} for groups otherwise. FetchOwn works out its own.
    Args method = {ads ? "ads" : "rpc"};
    Args object = Object(kind, !ads);
    method.insert(method.end(), object.begin(), object.end());

    // Each answer goes into a temporary of the maker's beside its list, held
    // until it is renamed: what a killed query left goes with the next one.
    std::list<Fetching> fetching;
    for (int i = 0; i < pListDomain->nItem && i < kMaxDomains; ++i) {
        const char *szDomain = QLIBCSzListGet(pListDomain, i);
        if (szDomain == nullptr || *szDomain == '\0' || !UsableDomainName(szDomain)) continue;
        char szUpper[128];
        if (QLIBCUnicodeUTF8StrUpper(szDomain, szUpper, sizeof(szUpper)) < 0) continue;
        char szFQDN[256];
        const bool own = IsOwnDomain(szDomain);
        // The own domain needs no FQDN, as FetchOwn finds its servers itself. A trusted domain
        // without one is skipped and its list stays as it is.
        if (!own && DRAVWinTrustDomainFQDNGet(szDomain, szFQDN, sizeof(szFQDN)) != 0) continue;
        Fetching &f = fetching.emplace_back();
        f.upper = szUpper;
        // For CORP this is domain_user.tmp.CORP.XXXXXX in the directory of the list, so the later
        // rename stays within one file system and replaces the list in one step.
        const std::string tmpl = std::string(kind.szListBase) + ".tmp." + szUpper + ".XXXXXX";
        f.hold.Reset(qlibc::file::MakeTemp(tmpl.c_str(), &f.tmp));
        if (!f.hold.Ok()) {
            QLIBC_LOG(LOG_ERR, "Failed to open %s (%m)", tmpl.c_str());
            fetching.pop_back();
            continue;
        }
        // The child gets a copy of szFQDN and f at the fork, so the next round may reuse the
        // buffer while it runs.
        if (own)
            f.pid = InChild([&] { return FetchOwn(kind, f.tmp.c_str()); });
        else
            f.pid = InChild([&] { return FetchTrusted(szFQDN, method, f.tmp.c_str()); });
    }
    // A second loop, entered once all children are started, so the wait is about that of the
    // slowest domain and not the sum.
    for (const Fetching &f : fetching) {
        if (f.pid <= 0) continue;
        int status = 0;
        (void)qlibc::proc::WaitFor(f.pid, &status);
        // The file decides, not the child's status.
        std::string list = std::string(kind.szListBase) + "." + f.upper;
        // An empty answer leaves the old list in place. After a successful rename the unlink that
        // follows finds nothing under the temporary name.
        if (WINIFileIsNonEmpty(f.tmp.c_str()) == 0 && rename(f.tmp.c_str(), list.c_str()) != 0)
            QLIBC_LOG(LOG_ERR, "fail mv %s %s\n", f.tmp.c_str(), list.c_str());
        (void)unlink(f.tmp.c_str());
        // A domain that has never answered gets an empty list, because the database build fails on
        // a list it cannot open.
        if (QLIBCFileIsRegular(list.c_str()) != 1) (void)QLIBCFileTouch(list.c_str());
    }
    if (DRAVWinDomainDBBuild(type) != 0) {
        QLIBC_LOG(LOG_ERR, "Build domain db fail" QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}

}  // namespace

int DomainUGListQuery(int type, const QLIBSZLIST *pListDomain) {
    if (!QLIBC_CHECK_ARG(nullptr != pListDomain, "((void *)0) != pListDomain")) return -1;
    if (!TrustDomainSupported()) return QLIBC_FAIL(QLIBC_E_DENIED);
    const ListKind &kind = *KindOf(type);
    // Asked again in the child, since another builder may have started after the caller looked. It
    // has to come before BecomeBuilder, which writes this process's own pid into the file.
    if (BuilderRunning(kind.szPidFile)) {
        QLIBC_LOG(LOG_ERR, "Other process are updating the domain user/group.");
        return -1;
    }
    BecomeBuilder(kind.szPidFile);
    // The pid file is removed whatever the result, so a failed query does not stand in the way of
    // the next.
    int rc = Query(type, pListDomain);
    (void)qlibc::dirs::RemoveRootFile(kind.szPidFile);
    return rc;
}

}  // namespace drav::win
