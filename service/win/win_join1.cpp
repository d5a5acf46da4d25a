#include <glob.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/child.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "core/platform/machine.h"
#include "drav_service.h"
#include "drav_share.h"
#include "service/win/win_join.h"
#include "service/win/win_neighbours.h"

namespace {

using namespace drav::win;

constexpr const char kCannotConnect[] = "/usr/drav/etc/private/.cannot_connect_to_dc";
constexpr const char kDcTest[] = "/usr/drav/bin/dravdctest";
constexpr const char kSambaScript[] = "/usr/drav/etc/rc.d/S80samba.sh";
constexpr const char kUnreachable[] =
    "445/tcp is unreachable for DC. Please check the network and firewall settings.";

// The working copy of a request: the strings it points at live here, and
// the password is wiped whichever way the join ends.
struct Work {
    // Its string pointers lead into the members below, so a Work has to stay where it was built: a
    // copy or a move would leave them pointing into the old object.
    DRAV_WIN_JOIN_INFO info{};
    char szName[1024] = {};
    std::string user;
    std::string password;
    ~Work() {
        qlibc::Wipe(&password);
        explicit_bzero(&info, sizeof(info));
    }
};

// Ends at the first NUL or at cb, so a field that fills its whole array without a terminator is
// not read past its end.
std::string_view Field(const char *sz, size_t cb) {
    return {sz, strnlen(sz, cb)};
}

// The name, realm, NetBIOS name and controllers go into smb.conf and
// krb5.conf: a control byte in any of them would add lines of its own.
bool RequestClean(const DRAV_WIN_JOIN_INFO &in) {
    // szName is read as a plain string and must not be null; Join tests that before it calls here.
    return !qlibc::HasControl(in.szName) &&
           !qlibc::HasControl(Field(in.szDCList, sizeof(in.szDCList))) &&
           !qlibc::HasControl(Field(in.szRealm, sizeof(in.szRealm))) &&
           !qlibc::HasControl(Field(in.szNetbiosDomain, sizeof(in.szNetbiosDomain)));
}

// An empty input leaves szOut alone, which in a fresh Work means empty. A failed conversion is
// only logged and the join goes on, whereas in Fill a failed conversion of szName ends it.
void UpperInto(const char *szIn, size_t cbIn, char *szOut, int cbOut) {
    std::string in(Field(szIn, cbIn));
    if (in.empty()) return;
    if (QLIBCUnicodeUTF8StrUpper(in.c_str(), szOut, cbOut) < 0)
        QLIBC_LOG_OP(LOG_ERR, kJoinStep, " QLIBCUnicodeUTF8StrUpper error:%x\n", QLIBCErrGet());
}

bool Fill(const DRAV_WIN_JOIN_INFO &in, Work *pWork) {
    DRAV_WIN_JOIN_INFO &w = pWork->info;
    if (QLIBCUnicodeUTF8StrUpper(in.szName, pWork->szName, sizeof(pWork->szName)) < 0) {
        QLIBC_LOG_OP(LOG_ERR, kJoinStep, " QLIBCUnicodeUTF8StrUpper error:%x\n", QLIBCErrGet());
        return false;
    }
    w.szName = pWork->szName;
    w.iMode = in.iMode;
    w.blKeepSamba = in.blKeepSamba;
    // The bare account name: no domain prefix, no realm suffix; the caller's
    // string stays as it is.
    std::string_view user(in.szUser);
    if (size_t slash = user.find('\\'); slash != std::string_view::npos)
        user.remove_prefix(slash + 1);
    pWork->user.assign(user.substr(0, user.find('@')));
    w.szUser = pWork->user.c_str();
    pWork->password.assign(in.szPassword);
    w.szPassword = pWork->password.c_str();
    qlibc::CopyCut(w.szDCList, sizeof(w.szDCList), Field(in.szDCList, sizeof(in.szDCList)));
    UpperInto(in.szRealm, sizeof(in.szRealm), w.szRealm, sizeof(w.szRealm));
    UpperInto(in.szNetbiosDomain, sizeof(in.szNetbiosDomain), w.szNetbiosDomain,
              sizeof(w.szNetbiosDomain));
    return true;
}

int Fail(const char *szState) {
    (void)DRAVWinState1Set(kJoinStep, szState);
    return -1;
}

// The files go back before the start, so that Samba comes up on the earlier configuration. start
// is false where stopping Samba was the step that failed.
int RestoreAndStart(bool start) {
    QLIBC_LOG_OP(LOG_ERR, kJoinStep, ", Restore");
    JoinRestore();
    if (start) (void)DravWinNetwork(1);
    return Fail(kErrorSystem);
}

// A background job of the join: a session of its own, not waited for.
qlibc::proc::ChildPlan Detached() {
    qlibc::proc::ChildPlan plan;
    plan.detach = true;
    plan.noWait = true;
    return plan;
}

// A failed join or an unreachable DC: the domain test runs in the background.
int FailureTail(const DRAV_WIN_JOIN_INFO &w) {
    // The state text is not set in this function, so the message DcReachable stored about port 445
    // is not replaced by the general error, as it would be through Fail.
    const qlibc::proc::Args args = {kDcTest, w.szNetbiosDomain, w.szRealm};
    qlibc::proc::Child test;
    (void)test.Call(
        [&] {
            (void)qlibc::proc::RunQuiet(args);
            return 0;
        },
        Detached());
    QLIBC_LOG_OP(LOG_ERR, kJoinStep, ", Restore");
    JoinRestore();
    return -1;
}

bool WorkgroupNameValid(const char *szName) {
    // One listed character anywhere is enough to refuse the name: "A/B" fails, while "OFFICE.1"
    // passes because a dot is not in the set.
    return strpbrk(szName, ";=\"><*+:\\|?,[]/") == nullptr;
}

int ToWorkgroup(const DRAV_WIN_JOIN_INFO &w) {
    // Tested before Samba or nsswitch is touched, so a plain Fail is enough and nothing has to be
    // restored.
    if (!WorkgroupNameValid(w.szName)) {
        QLIBC_LOG_OP(LOG_ERR, kJoinStep, " bad parameters\n");
        return Fail(kInvalidWorkgroup);
    }
    // A nonzero blKeepSamba skips this stop and also the matching start in Join.
    if (w.blKeepSamba == 0 && DravWinNetwork(0) != 1) {
        QLIBC_LOG_OP(LOG_ERR, kJoinStep, " win network error:%x", QLIBCErrGet());
        return Fail(kErrorSystem);
    }
    if (DRAVNssWinbindSet(0) != 0) {
        QLIBC_LOG_OP(LOG_ERR, kJoinStep, " modify nsswitch failed");
        return RestoreAndStart(true);
    }
    if (ErrWINISmbConfModify1(&w, 0, 0) != 0) {
        QLIBC_LOG_OP(LOG_ERR, kJoinStep, " modify smb failed:%x", QLIBCErrGet());
        return RestoreAndStart(true);
    }
    return 0;
}

// The join stands unless its DC was noted just now and does not answer on 445.
bool DcReachable(const char *szServerKey, const char *szTimeKey) {
    char szDc[1024] = {};
    if (DRAVWinDomainDCRecentGet(szServerKey, szTimeKey, szDc, sizeof(szDc)) != 1) return true;
    if (TcpReachable(szDc, 445, 5)) return true;
    QLIBC_LOG(LOG_ERR,
              "445/tcp for DC [%s] is unreachable. Please check your network or firewall "
              "settings.",
              szDc);
    (void)DRAVWinState1Set(kJoinStep, kUnreachable);
    return false;
}

// 1 joined, 0 failed through the failure tail (already run), -1 failed.
int ToDomain(DRAV_WIN_JOIN_INFO *pWork) {
    QLIBC_LOG(LOG_ERR, "specify domain name=%s", pWork->szName);
    // A name without a dot is taken as the NetBIOS name: "CORP" fills the empty field, while
    // "CORP.EXAMPLE.COM" leaves it empty for the ADS attempt to look up.
    if (strchr(pWork->szName, '.') == nullptr && pWork->szNetbiosDomain[0] == '\0')
        qlibc::CopyCut(pWork->szNetbiosDomain, sizeof(pWork->szNetbiosDomain), pWork->szName);
    bool joined;
    // The NT4 way is tried only when AdsJoin itself fails. After an ADS join whose controller does
    // not answer, joined is false and the failure tail runs without a second kind of join.
    if (AdsJoin(pWork))
        joined = DcReachable("ads:dc_name", "ads:mtime");
    else
        joined = WININt4Join(pWork) == 0 && DcReachable("rpc:desthost", "rpc:mtime");
    if (!joined) return FailureTail(*pWork);
    if (DravWinNetwork(0) != 1) {
        QLIBC_LOG_OP(LOG_ERR, kJoinStep, " stop samba service failed\n");
        return RestoreAndStart(false);
    }
    (void)qlibc::platform::Machine().wait(-1, 1);
    if (DRAVNssWinbindSet(1) != 0) {
        QLIBC_LOG_OP(LOG_ERR, kJoinStep, " modify nsswitch failed\n");
        return RestoreAndStart(true);
    }
    return 0;
}

void RemoveDatabases() {
    (void)unlink(kDomainList);
    for (const char *szPattern :
         {"/usr/drav/etc/private/.db.domain_user*", "/usr/drav/etc/private/.db.domain_group*"}) {
        // Zeroed for each pattern, so that globfree below has a valid object even when glob finds
        // nothing or fails.
        glob_t g{};
        if (glob(szPattern, 0, nullptr, &g) == 0)
            for (size_t i = 0; i < g.gl_pathc; ++i) (void)unlink(g.gl_pathv[i]);
        globfree(&g);
    }
}

// The domain's lists rebuilt in the background once winbind runs.
void RefreshListsLater() {
    qlibc::proc::Child refresh;
    bool started = refresh.Call(
        [] {
            // Up to five waits of one second each. When tries reaches 5 the delay is logged, but
            // the refresh and the backup are still attempted.
            int tries = 0;
            for (; tries < 5 && QLIBCProcIsAlive("winbindd") != 1; ++tries)
                (void)qlibc::platform::Machine().wait(-1, 1);
            if (tries == 5) QLIBC_LOG(LOG_ERR, "waitting winbindd start error");
            (void)DRAVGroupDomainListRefresh(1);
            (void)DRAVWinDomainUserListRefresh(1);
            QLIBC_LOG(LOG_ERR, "backup tdb");
            (void)qlibc::proc::RunQuiet({kSambaScript, "bkptdb"});
            return 0;
        },
        Detached());
    if (!started) QLIBC_LOG(LOG_ERR, "fork process to get domain user/group info fail");
}

// The builders are stopped before the databases are removed, so that one left from an earlier join
// does not go on working on files that are being deleted.
void AfterJoin(const DRAV_WIN_JOIN_INFO &w) {
    DRAVWinWbinfoAuthUserSet(w.szName, w.szUser, w.szPassword);
    StopListBuilders();
    RemoveDatabases();
    (void)DRAVWinTrustDomainInfoUpdate();
    RefreshListsLater();
}

int Join(const DRAV_WIN_JOIN_INFO &in) {
    char szOldName[256] = {};
    char szOldSid[1024] = {};
    int wasMember = 0;
    // The old name and SID must be read before anything changes, since DirsvsPluginRun reports
    // them after the new membership is in place.
    if (WINIQuery1(szOldName, sizeof(szOldName), &wasMember, nullptr) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get domain info.");
        return -1;
    }
    bool oldSidKnown = wasMember == 1 && DRAVWinDomainSIDGet(szOldSid, sizeof(szOldSid)) == 1;
    // The null tests must stay ahead of RequestClean, which reads szName, and ahead of Fill, which
    // builds strings from the user and the password.
    if (in.szName == nullptr || in.szUser == nullptr || in.szPassword == nullptr ||
        !RequestClean(in)) {
        QLIBC_LOG_OP(LOG_ERR, kJoinStep, " bad parameters");
        (void)Fail(kErrorSystem);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    Work work;
    if (!Fill(in, &work)) return Fail(kErrorSystem);
    DRAV_WIN_JOIN_INFO &w = work.info;
    if (!SaveJoinFiles()) {
        QLIBC_LOG_OP(LOG_ERR, kJoinStep, " backup files failed\n");
        return Fail(kErrorSystem);
    }
    // Both branches have already done whatever restoring their failure needs, so a nonzero result
    // is just passed on as -1.
    int rc = w.iMode == 0 ? ToWorkgroup(w) : ToDomain(&w);
    if (rc != 0) return -1;
    if (w.blKeepSamba == 0 && DravWinNetwork(1) != 1) {
        QLIBC_LOG_OP(LOG_ERR, kJoinStep, " DravWinNetwork fail");
        return RestoreAndStart(true);
    }
    // Comes after the start above because its background job waits only about five seconds for
    // winbindd.
    if (w.iMode == 1) AfterJoin(w);
    (void)unlink(kCannotConnect);
    DirsvsPluginRun(szOldName, szOldSid, wasMember == 1, oldSidKnown);
    // A failure here is only logged: the join is already in effect, so the state still becomes
    // "success" and the result 0.
    if (DRAVWinDomainJoinedSet(w.iMode) != 0)
        QLIBC_LOG(LOG_ERR, "Failed to save domain info." QLIBC_ERR_STATE_FMT, QLIBC_ERR_STATE_ARGS);
    (void)DRAVWinState1Set(kJoinStep, "success");
    return 0;
}

}  // namespace

int DRAVWinJoin1(const DRAV_WIN_JOIN_INFO *pInfo) {
    (void)DRAVWinState1Set(kJoinStep, "start");
    if (pInfo == nullptr) {
        QLIBC_LOG_OP(LOG_ERR, kJoinStep, " bad parameters");
        (void)Fail(kErrorSystem);
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    return Join(*pInfo);
}
