// The whole domain join and leave against a stand-in domain: the Samba and
// Kerberos tools, the start script, winbind, the domain test and the
// directory-service plug-ins are scripts that note what they get; the DC check
// connects to 127.0.0.1:445 of the sandbox, where a test may listen.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "drav_service.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "support/processes.h"
#include "support/wait.h"

using testsupport::Appliance;
using testsupport::CallsOf;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;
using Call = std::vector<std::string>;

namespace {

constexpr const char *kPassword = "Pa55 w0rd;$x";
constexpr const char *kSmbConf = "/usr/drav/etc/smb.conf";
constexpr const char *kNss = "/etc/nsswitch.conf";
constexpr const char *kEvents = "/tmp/dirsvs.events";
constexpr const char *kCmdlines = "/tmp/cmdlines";
constexpr const char *kSamba = "/usr/drav/etc/rc.d/S80samba.sh";
constexpr const char *kNet = "/usr/drav/bin/net";
constexpr const char *kDcTest = "/usr/drav/bin/dravdctest";

// Every stand-in first notes the command lines of the sandbox's processes.
const std::string kScan =
    "for f in /proc/[0-9]*/cmdline; do tr '\\0' ' ' < \"$f\"; echo; done >> /tmp/cmdlines "
    "2>/dev/null\n";

// net: "ads info" answers the realm of /tmp/dom/realm; a join succeeds when
// /tmp/dom/<ads|rpc>_ok exists and then notes its DC (127.0.0.1) with the time.
void InstallDomain(Appliance &appliance) {
    // Flag files in the first folder decide which tools succeed, and answer files in the second
    // are what wbinfo prints. Without flags, kinit and both kinds of join fail.
    testsupport::MakeDirs("/tmp/dom");
    testsupport::MakeDirs("/tmp/wb");
    testsupport::MakeDirs("/usr/drav/etc/private");
    appliance
        .StandIn(kNet, kScan +
                           "cat >> /tmp/net.stdin; echo >> /tmp/net.stdin\n"
                           "case \"$1 $2\" in\n"
                           "'ads info') [ -f /tmp/dom/realm ] || exit 1\n"
                           "  echo \"Realm=$(cat /tmp/dom/realm)\"; exit 0;;\n"
                           "'ads join'|'rpc join') echo \"joining\"\n"
                           "  [ -f /tmp/dom/$1_ok ] || exit 1\n"
                           "  k=ads:dc_name; t=ads:mtime\n"
                           "  [ $1 = rpc ] && k=rpc:desthost && t=rpc:mtime\n"
                           "  printf '%s=127.0.0.1\\n%s=%s\\n' $k $t $(date +%s) "
                           "> /usr/drav/etc/private/domain_info; exit 0;;\n"
                           "'lookup dc') echo 127.0.0.1; exit 0;;\n"
                           "esac\nexit 0")
        .StandIn("/usr/drav/sbin/kinit",
                 kScan +
                     "cat >> /tmp/kinit.stdin; echo >> /tmp/kinit.stdin\n"
                     "[ -f /tmp/dom/kinit_ok ] && exit 0\n"
                     "if [ -f /tmp/dom/kinit_noip ] && ! grep -q 127.0.0.1 /etc/krb5.conf; then "
                     "exit 0; fi\n"
                     "printf 'kinit: Preauthentication failed\\r\\n' >&2; exit 1")
        .StandIn("/usr/drav/bin/dravsyncdctime", kScan)
        .StandIn("/usr/drav/bin/nmblookup", kScan)
        .StandIn(kDcTest, kScan)
        .StandIn(kSamba, kScan)
        .StandIn("/usr/drav/bin/wbinfo",
                 kScan + "f=\"/tmp/wb/$1.$2\"\n[ -f \"$f\" ] || exit 1\ncat \"$f\"");
    testsupport::InstallSandboxPs();
    // A plug-in is first asked for its version; that call is answered and not noted. Other calls
    // append the event name, the variables TYPE, DOMAIN and RESULT, and the arguments, which gives
    // lines such as "dirsvs_join domain CORP.LOCAL 0 --post".
    for (const char *event : {"dirsvs_join", "dirsvs_leave"}) {
        std::string dir = std::string("/usr/libexec/") + event;
        testsupport::MakeDirs(dir);
        WriteFile(dir + "/rec",
                  "#!/bin/sh\n[ \"$1\" = --sdk-mod-ver ] && { echo 1.0; exit 0; }\n"
                  "echo \"" +
                      std::string(event) + " $TYPE $DOMAIN $RESULT $*\" >> " + kEvents + "\n",
                  0755);
    }
}

// Writes the answer to "wbinfo -D <domain>". Two names given the same SID stand for one domain.
void Sid(const std::string &domain, const std::string &sid) {
    WriteFile("/tmp/wb/-D." + domain, "Name : " + domain + "\nSID : " + sid + "\n");
}

// Waits for a background call to show in the call log.
bool WaitForCall(const std::string &tool, const std::string &arg) {
    // Polls the call log, since the tool may start only after the join has returned. Only the
    // first argument is compared; element 0 of a call is the tool's path.
    return testsupport::WaitUntil([&] {
        for (const Call &c : CallsOf(tool))
            if (c.size() > 1 && c[1] == arg) return true;
        return false;
    });
}

// A listener on 127.0.0.1:445 for the DC check.
class Port445 {
  public:
    // Nothing ever accepts: the kernel completes the connection from the listen queue, which is
    // enough for a check that only connects. Binding a port below 1024 needs root's rights.
    Port445() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        // Lets the next test bind the port again while connections of the last one may still
        // linger in the kernel.
        int one = 1;
        (void)setsockopt(fd_.Get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        struct sockaddr_in sin = {};
        sin.sin_family = AF_INET;
        sin.sin_port = htons(445);
        sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(0, bind(fd_.Get(), reinterpret_cast<struct sockaddr *>(&sin), sizeof(sin)));
        EXPECT_EQ(0, listen(fd_.Get(), 4));
    }

  private:
    // Owns the socket, so the port is open exactly as long as the object lives.
    qlibc::Fd fd_;
};

std::string Lines(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines) s += l + "\n";
    return s;
}

// What the state file ends with: the join's own line and the first failure.
std::string StateOf(const std::string &key) {
    // The key must stand at the start of the line and be followed by "=", so a longer key with the
    // same beginning does not match. The first match wins, and "(none)" keeps a missing key apart
    // from an empty value.
    for (const std::string &line : testsupport::ReadLines("/var/log/winlock.state"))
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return "(none)";
}

// One scenario, with its input first and the expected results after it. The pointer members
// without a default are read as C strings, so a new row has to fill in each of them, with "" where
// there is nothing. Designated initialisers must follow the order of declaration.
struct Row {
    const char *name;
    // Mode 1 joins a domain and mode 0 goes to a workgroup. With keep set, the join leaves out the
    // "start" of Samba, and the move to a workgroup calls the start script not at all.
    int mode = 0, keep = 0;
    const char *domain;   // szName
    const char *user;     // szUser
    const char *dcs;      // szDCList
    const char *realm;    // szRealm
    const char *netbios;  // szNetbiosDomain
    const char *before;   // [global] pairs before, one per line
    const char *setup;    // flag files of /tmp/dom, comma separated
    bool listen = false;  // someone answers on 127.0.0.1:445
    int rc = 0;
    // The pairs are compared after sorting, so they must be written here in byte order, without
    // tabs and without comment lines.
    const char *global;     // [global] after ("=" the one before)
    const char *nss;        // each account line after "files"
    // This line and the next can differ: a join that got through on a second attempt ends with
    // "success" here, while the first failure stays on record below.
    const char *joinState;  // DRAVWinJoin1's line at the end
    const char *firstFail;  // winstate_error at the end
    const char *events;     // plug-in events, one per line
    const char *samba;      // the start script's arguments in order
    bool dcTest = false;    // the domain test ran
};

// The two commented keys are there to show that they do not become settings. The lines carry no
// tab, but a section that the join has rewritten must have one on each line.
constexpr const char *kWorkgroupBefore =
    "security=user\nworkgroup=HOME\n#old=1\n;older=2\nnetbios name=NAS1\n";
// Starting from a joined domain, a move to a workgroup has to drop "password server" and turn the
// realm into "*", while "netbios name" stays.
constexpr const char *kAdsBefore =
    "security=ads\nrealm=CORP.LOCAL\nworkgroup=CORP\npassword server=10.1.1.1\n"
    "netbios name=NAS1\n";

// What a row leaves out is part of its case. AdsJoins gives no realm, so it must come from "ads
// info", and its lower-case NetBIOS name comes out as CORP. AdsFailsNt4Joins has only rpc_ok,
// which leads to security=domain with realm "*". RejoinSameSid expects no events because the SID
// is the same before and after, while ChangeOfDomain expects a leave for the old domain and then a
// join for the new one. DcPortClosed would join if a listener were there; only the missing port
// stops it.
const Row kRows[] = {
    {.name = "AdsJoins",
     .mode = 1,
     .domain = "corp.local",
     .user = "CORP\\admin@corp.local",
     .dcs = "127.0.0.1",
     .realm = "",
     .netbios = "corp",
     .before = kWorkgroupBefore,
     .setup = "realm,ads_ok,kinit_ok",
     .listen = true,
     .global = "admin users=\"@CORP\\Enterprise Admins\",\"@CORP\\Domain Admins\"\n"
               "netbios name=NAS1\npassword server=127.0.0.1\nrealm=CORP.LOCAL\nsecurity=ads\n"
               "workgroup=CORP\n",
     .nss = " winbind ldap",
     .joinState = "success",
     .firstFail = "success",
     .events = "dirsvs_join domain CORP.LOCAL 0 --post\n",
     .samba = "stop start bkptdb"},
    {.name = "AdsFailsNt4Joins",
     .mode = 1,
     .domain = "corp",
     .user = "admin",
     .dcs = "",
     .realm = "",
     .netbios = "",
     .before = kWorkgroupBefore,
     .setup = "rpc_ok",
     .listen = true,
     .global =
         "admin users=\"@CORP\\Enterprise Admins\",\"@CORP\\Domain Admins\"\n"
         "client NTLMv2 auth=no\nnetbios name=NAS1\nrealm=*\nsecurity=domain\nworkgroup=CORP\n",
     .nss = " winbind ldap",
     .joinState = "success",
     .firstFail = "success",
     .events = "dirsvs_join domain CORP 0 --post\n",
     .samba = "stop start bkptdb"},
    {.name = "BothFail",
     .mode = 1,
     .domain = "corp.local",
     .user = "admin",
     .dcs = "127.0.0.1",
     .realm = "CORP.LOCAL",
     .netbios = "CORP",
     .before = kWorkgroupBefore,
     .setup = "kinit_ok",
     .listen = true,
     .rc = -1,
     .global = "=",
     .nss = "",
     .joinState = "start",
     .firstFail = "join domain fail",
     .events = "",
     .samba = "",
     .dcTest = true},
    {.name = "DcPortClosed",
     .mode = 1,
     .domain = "corp.local",
     .user = "admin",
     .dcs = "127.0.0.1",
     .realm = "CORP.LOCAL",
     .netbios = "CORP",
     .before = kWorkgroupBefore,
     .setup = "ads_ok,kinit_ok",
     .rc = -1,
     .global = "=",
     .nss = "",
     .joinState = "445/tcp is unreachable for DC. Please check the network and firewall settings.",
     .firstFail = "445/tcp is unreachable for DC. Please check the network and firewall settings.",
     .events = "",
     .samba = "",
     .dcTest = true},
    {.name = "RejoinSameSid",
     .mode = 1,
     .domain = "corp.local",
     .user = "admin",
     .dcs = "127.0.0.1",
     .realm = "CORP.LOCAL",
     .netbios = "CORP",
     .before = kAdsBefore,
     .setup = "ads_ok,kinit_ok",
     .listen = true,
     .global = "admin users=\"@CORP\\Enterprise Admins\",\"@CORP\\Domain Admins\"\n"
               "netbios name=NAS1\npassword server=127.0.0.1\nrealm=CORP.LOCAL\nsecurity=ads\n"
               "workgroup=CORP\n",
     .nss = " winbind ldap",
     .joinState = "success",
     .firstFail = "success",
     .events = "",
     .samba = "stop start bkptdb"},
    {.name = "ChangeOfDomain",
     .mode = 1,
     .domain = "other.local",
     .user = "admin",
     .dcs = "127.0.0.1",
     .realm = "OTHER.LOCAL",
     .netbios = "OTHER",
     .before = kAdsBefore,
     .setup = "ads_ok,kinit_ok",
     .listen = true,
     .global = "admin users=\"@OTHER\\Enterprise Admins\",\"@OTHER\\Domain Admins\"\n"
               "netbios name=NAS1\npassword server=127.0.0.1\nrealm=OTHER.LOCAL\nsecurity=ads\n"
               "workgroup=OTHER\n",
     .nss = " winbind ldap",
     .joinState = "success",
     .firstFail = "success",
     .events = "dirsvs_leave domain CORP.LOCAL 0 --post\ndirsvs_join domain OTHER.LOCAL 0 --post\n",
     .samba = "stop start bkptdb"},
    {.name = "BadWorkgroupCharacter",
     .domain = "home*",
     .user = "admin",
     .dcs = "",
     .realm = "",
     .netbios = "",
     .before = kWorkgroupBefore,
     .setup = "",
     .listen = true,
     .rc = -1,
     .global = "=",
     .nss = "",
     .joinState = "Invalid workgroup name.",
     .firstFail = "Invalid workgroup name.",
     .events = "",
     .samba = ""},
    {.name = "LeaveKeepingSamba",
     .keep = 1,
     .domain = "home",
     .user = "",
     .dcs = "",
     .realm = "",
     .netbios = "",
     .before = kAdsBefore,
     .setup = "",
     .listen = true,
     .global = "netbios name=NAS1\nrealm=*\nsecurity=user\nworkgroup=HOME\n",
     .nss = "",
     .joinState = "success",
     .firstFail = "success",
     .events = "dirsvs_leave domain CORP.LOCAL 0 --post\n",
     .samba = ""},
    {.name = "LeaveRestartsSamba",
     .domain = "home",
     .user = "",
     .dcs = "",
     .realm = "",
     .netbios = "",
     .before = kAdsBefore,
     .setup = "",
     .listen = true,
     .global = "netbios name=NAS1\nrealm=*\nsecurity=user\nworkgroup=HOME\n",
     .nss = "",
     .joinState = "success",
     .firstFail = "success",
     .events = "dirsvs_leave domain CORP.LOCAL 0 --post\n",
     .samba = "stop start"},
    {.name = "JoinKeepingSambaLeavesItStopped",
     .mode = 1,
     .keep = 1,
     .domain = "corp.local",
     .user = "admin",
     .dcs = "127.0.0.1",
     .realm = "CORP.LOCAL",
     .netbios = "CORP",
     .before = kWorkgroupBefore,
     .setup = "ads_ok,kinit_ok",
     .listen = true,
     .global = "admin users=\"@CORP\\Enterprise Admins\",\"@CORP\\Domain Admins\"\n"
               "netbios name=NAS1\npassword server=127.0.0.1\nrealm=CORP.LOCAL\nsecurity=ads\n"
               "workgroup=CORP\n",
     .nss = " winbind ldap",
     .joinState = "success",
     .firstFail = "success",
     .events = "dirsvs_join domain CORP.LOCAL 0 --post\n",
     .samba = "stop bkptdb"},
    {.name = "DcListWithPortAndStar",
     .mode = 1,
     .domain = "corp.local",
     .user = "admin",
     .dcs = "127.0.0.1:389,*",
     .realm = "",
     .netbios = "CORP",
     .before = kWorkgroupBefore,
     .setup = "realm,ads_ok,kinit_noip",
     .listen = true,
     .global =
         "admin users=\"@CORP\\Enterprise Admins\",\"@CORP\\Domain Admins\"\n"
         "netbios name=NAS1\npassword server=127.0.0.1:389,*\nrealm=CORP.LOCAL\nsecurity=ads\n"
         "workgroup=CORP\n",
     .nss = " winbind ldap",
     .joinState = "success",
     .firstFail = "kinit: Preauthentication failed",
     .events = "dirsvs_join domain CORP.LOCAL 0 --post\n",
     .samba = "stop start bkptdb"},
};

class WinJoin1 : public testing::TestWithParam<Row> {};

// Splits at the separator and drops empty pieces, so an empty text gives no words and a separator
// at the end adds none. An empty setup thus creates no flag files.
std::vector<std::string> Words(const std::string &text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(sep, start);
        // The last word has no separator after it; taking the end of the text instead also ends
        // the loop, as start then moves past the size.
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Makes the comparison independent of the order in which the section was written. Blank lines are
// lost on the way.
std::string SortedLines(const std::string &text) {
    std::vector<std::string> lines = Words(text, '\n');
    std::sort(lines.begin(), lines.end());
    return Lines(lines);
}

// The stand-in domain and the appliance's files as a row starts from; the
// smb.conf written.
std::string Prepare(Appliance &appliance, const Row &row) {
    // The joined mark starts as "no", so a "yes" after a join can only come from the join itself.
    appliance.Info({{"runsamba", "yes"}, {"domainjoined", "no"}});
    InstallDomain(appliance);
    for (const std::string &flag : Words(row.setup, ',')) WriteFile("/tmp/dom/" + flag, "");
    // Must follow the loop, which creates an empty file for the "realm" flag: this line gives the
    // file its text, and the next removes it for rows without the flag.
    WriteFile("/tmp/dom/realm", "CORP.LOCAL");
    if (std::string(row.setup).find("realm") == std::string::npos) (void)unlink("/tmp/dom/realm");
    // The realm and the NetBIOS name of CORP share one SID and OTHER.LOCAL has another. A change
    // of domain is recognised by that difference.
    Sid("CORP.LOCAL", "S-1-5-21-1-2-3");
    Sid("CORP", "S-1-5-21-1-2-3");
    Sid("OTHER.LOCAL", "S-1-5-21-9-9-9");
    const std::string smbBefore =
        "[global]\n" + std::string(row.before) + "[public]\n\tpath=/volume1/public\n";
    WriteFile(kSmbConf, smbBefore);
    // Old contents for the checks after a failure: the workgroup file has to come back as it was,
    // while the user list has to stay away.
    WriteFile("/usr/drav/etc/private/workgroup", "Workgroup: OLD\n");
    WriteFile("/usr/drav/etc/private/domain_user", "old users\n");
    WriteFile(kNss, "passwd: files\nshadow: files\ngroup: files\n");
    return smbBefore;
}

DRAV_WIN_JOIN_INFO Request(const Row &row) {
    // The name, user and password are borrowed pointers into the row and the constant, so the row
    // must outlive the request. The other three texts are copied into arrays inside the structure
    // and must fit there. Clearing the structure first gives the members not set here a zero
    // value.
    DRAV_WIN_JOIN_INFO info;
    memset(&info, 0, sizeof(info));
    info.iMode = row.mode;
    info.blKeepSamba = row.keep;
    info.szName = row.domain;
    info.szUser = row.user;
    // The blank, the ";" and the "$" in this password would split or change it if it ever passed
    // through a shell unquoted.
    info.szPassword = kPassword;
    strcpy(info.szDCList, row.dcs);
    strcpy(info.szRealm, row.realm);
    strcpy(info.szNetbiosDomain, row.netbios);
    return info;
}

TEST_P(WinJoin1, Scenario) {
    const Row &row = GetParam();
    Appliance appliance;
    // Lives until the end of the test, so a process of this name is running during the join.
    testsupport::FakeProcess winbindd("winbindd");
    const std::string smbBefore = Prepare(appliance, row);
    std::unique_ptr<Port445> port;
    // The listener has to be up before the join starts and stay until the test ends. Rows without
    // it get a refused connection on the port.
    if (row.listen) port = std::make_unique<Port445>();
    DRAV_WIN_JOIN_INFO info = Request(row);
    const std::string user = row.user;  // the caller's string, read-only, stays whole
    testsupport::LogCapture log;
    // The lambda runs only when the comparison fails, and adds the captured log to the failure
    // message.
    EXPECT_EQ(row.rc, DRAVWinJoin1(&info)) << [&] {
        std::string all;
        for (const std::string &t : log.Texts()) all += t + "\n";
        return all;
    }();
    EXPECT_EQ(user, info.szUser);

    // The start script's bkptdb call runs in the background. Without this wait, the list of calls
    // compared further down could still lack it.
    if (std::string(row.samba).find("bkptdb") != std::string::npos) {
        EXPECT_TRUE(WaitForCall(kSamba, "bkptdb"));
    }
    if (row.dcTest) {
        EXPECT_TRUE(WaitForCall(kDcTest, row.netbios));
    }

    // [global], compared as sorted pairs; the share section stays.
    std::string smb = ReadFile(kSmbConf);
    // "=" asks for more than equal settings: the file must be the same byte for byte, comments and
    // missing tabs included.
    if (std::string(row.global) == "=") {
        EXPECT_EQ(smbBefore, smb);
    } else {
        size_t end = smb.find("[public]");
        ASSERT_NE(std::string::npos, end) << smb;
        std::string global = smb.substr(0, end);
        // Searching backwards from position 0 can match only at the very start, so nothing may
        // stand before the section header.
        ASSERT_EQ(0u, global.rfind("[global]\n", 0)) << smb;
        std::string pairs;
        // "[global]" and its line end make nine characters, so the pairs start at offset 9. Words
        // drops blank lines, so line[0] below always exists.
        for (const std::string &line : Words(global.substr(9), '\n')) {
            ASSERT_EQ('\t', line[0]) << line;
            // Commented pairs are no settings: the section writer keeps them as
            // lines, and the administrators' step writes them back as it read them.
            if (line[1] != '#' && line[1] != ';') pairs += line.substr(1) + "\n";
        }
        EXPECT_EQ(row.global, SortedLines(pairs));
        EXPECT_EQ("[public]\n\tpath=/volume1/public\n", smb.substr(end));
    }
    const std::string tail = row.nss;
    // The same tail goes on all three lines: " winbind ldap" makes "passwd: files winbind ldap",
    // and an empty tail means an untouched file.
    EXPECT_EQ("passwd: files" + tail + "\nshadow: files" + tail + "\ngroup: files" + tail + "\n",
              ReadFile(kNss));
    EXPECT_EQ(row.joinState, StateOf("DRAVWinJoin1"));
    EXPECT_EQ(row.firstFail, StateOf("winstate_error"));
    EXPECT_EQ(row.events, Exists(kEvents) ? ReadFile(kEvents) : "");
    std::string samba;
    // Joins the first arguments in the order of the log, so the comparison also checks that Samba
    // is stopped before it is started.
    for (const Call &c : CallsOf(kSamba)) samba += (samba.empty() ? "" : " ") + c[1];
    EXPECT_EQ(row.samba, samba);
    // Works both ways: the domain test must run for the rows that ask for it and must not run for
    // the others.
    EXPECT_EQ(row.dcTest, !CallsOf(kDcTest).empty());
    if (row.dcTest) {
        EXPECT_EQ((Call{kDcTest, row.netbios, row.realm}), CallsOf(kDcTest)[0]);
    }
    if (row.rc == 0) {
        char value[8] = {};
        ASSERT_GT(QLIBCFileGetKeyValue("/etc/dravinfo.conf", "domainjoined", value, 8, 0), 0);
        // A move to a workgroup must leave the mark at "no", and a join must set it to "yes".
        EXPECT_STREQ(row.mode == 0 ? "no" : "yes", value);
    }
    // A failed change puts the saved files back; the lists' copies were removed.
    if (row.rc != 0 && std::string(row.joinState) != "Invalid workgroup name.") {
        // A failed change restores the workgroup file and uses up the backup of smb.conf, yet the
        // old user list is not brought back.
        EXPECT_EQ("Workgroup: OLD\n", ReadFile("/usr/drav/etc/private/workgroup"));
        EXPECT_FALSE(Exists("/usr/drav/etc/private/domain_user"));
        EXPECT_FALSE(Exists("/usr/drav/etc/smb.conf.bak"));
    } else {
        // A workgroup name refused for its characters shares this branch with success: it fails
        // too, but the backup copy is still there afterwards.
        EXPECT_TRUE(Exists("/usr/drav/etc/smb.conf.bak"));
    }

    // The password only ever went to standard input.
    for (const char *file : {testsupport::kCallLog, kCmdlines, "/var/log/winlock.state",
                             "/usr/drav/etc/private/last_join_info", kSmbConf, "/etc/krb5.conf"})
        if (Exists(file)) {
            // Searching for the first four characters also finds a password that was cut at its
            // blank or quoted.
            EXPECT_EQ(std::string::npos, ReadFile(file).find("Pa55")) << file;
        }
    // The loop above skips files that do not exist. If a tool ran, the list of command lines must
    // be there, or the search in it would have proved nothing.
    if (!Appliance::Calls().empty()) {
        EXPECT_TRUE(Exists(kCmdlines));
    }
    if (std::string(row.name) == "DcListWithPortAndStar") {
        // The realm probe asks the controller without its port and never '*'.
        std::vector<Call> net = CallsOf(kNet);
        ASSERT_FALSE(net.empty());
        EXPECT_EQ((Call{kNet, "ads", "info", "-w", "127.0.0.1"}), net[0]);
        for (const Call &c : net)
            for (const std::string &a : c) EXPECT_EQ(std::string::npos, a.find('*'));
    }
    for (const std::string &text : log.Texts()) EXPECT_EQ(std::string::npos, text.find("Pa55"));
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores only.
INSTANTIATE_TEST_SUITE_P(Rows, WinJoin1, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &i) { return i.param.name; });

// Whether the stand-in was left alone: it notes a probe sent now, every signal
// sent before it handled first (a SIGTERM would have ended it), and runs on.
bool LeftAlone(const testsupport::FakeProcess &p) {
    (void)p.Hangups();
    const std::string stat = ReadFile("/proc/" + std::to_string(p.Pid()) + "/stat");
    // The process name stands in parentheses and may itself contain one, so the last ")" is taken.
    // The state letter follows after a blank: in "42 (sleeper) S" it is two places past the
    // parenthesis. "Z" is a process that has ended but has not been collected, and an empty text,
    // from a process already gone, finds no parenthesis; both give false.
    const size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] != 'Z';
}

// Only a builder that is a living root process above 1 leading its own group
// under the builder's name has its group signalled; every pid file of root's
// goes.
TEST(WinJoin1Builders, OnlyTheirOwnGroupsAreSignalled) {
    Appliance appliance;
    testsupport::FakeProcess winbindd("winbindd");
    // Runs under another name and leads no builder's group, so a pid file that names it must not
    // get it signalled.
    testsupport::FakeProcess notLeader("sleeper");
    Port445 port;
    const Row &row = kRows[0];
    testsupport::RunningChild leader([](testsupport::ChildSteps &steps) {
        return testsupport::GroupLeaderNamed("domain_group", steps);
    });
    ASSERT_TRUE(leader.Ready());
    // The first round pairs process 1 with a real builder; the second pairs a live process that is
    // no builder with text that is no number. Only the leader in the first round may be signalled.
    struct {
        std::string user, group;
    } files[] = {{"1", std::to_string(leader.Pid())},
                 {std::to_string(notLeader.Pid()), "not a pid"}};
    // The leader was started once, outside the loop, and has been stopped by the time the second
    // round runs. Prepare puts the files back so that both rounds join from the same start.
    for (const auto &f : files) {
        (void)Prepare(appliance, row);
        WriteFile("/tmp/domain_user.pid", f.user + "\n");
        WriteFile("/tmp/domain_group.pid", f.group + "\n");
        DRAV_WIN_JOIN_INFO info = Request(row);
        ASSERT_EQ(0, DRAVWinJoin1(&info));
        // Root's pid files go whether or not they named a builder, so a useless one does not stay
        // behind.
        EXPECT_FALSE(Exists("/tmp/domain_user.pid"));
        EXPECT_FALSE(Exists("/tmp/domain_group.pid"));
    }
    EXPECT_TRUE(testsupport::WaitUntil([&] { return leader.Ended(); }));
    // Ended by the signal; the join may have collected it (-1) as it waits for
    // a builder.
    const int ended = leader.Wait();
    EXPECT_TRUE(ended == 128 + SIGTERM || ended == -1) << ended;
    EXPECT_TRUE(LeftAlone(notLeader));
    EXPECT_TRUE(LeftAlone(winbindd));
}

// /tmp is every account's: what an account left at a builder's pid file, or a
// pid file of root's whose pid has passed to another process, names no
// builder, and the join signals no group through it: not that of a process of
// root's that leads its own, whatever name it runs under.
TEST(WinJoin1Builders, APlantedOrStalePidFileStopsNoGroup) {
    struct Case {
        const char *what;
        // Both builders' files appear here, and a leader under the builder's own name as well as
        // under another. The matching name in the first case must not help, because the file is
        // not root's.
        const char *file;    // the pid file
        const char *runsAs;  // the name of root's group leader that it names
        bool account;        // the account's file, else a stale one of root's
    } cases[] = {
        {"an account's file naming a leader under the builder's name", "/tmp/domain_user.pid",
         "domain_user", true},
        {"an account's file naming another leader of root's", "/tmp/domain_group.pid", "rootd",
         true},
        {"root's stale file whose pid leads another group of root's", "/tmp/domain_user.pid",
         "rootd", false},
    };
    Appliance appliance;
    testsupport::FakeProcess winbindd("winbindd");
    Port445 port;
    const Row &row = kRows[0];
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        (void)Prepare(appliance, row);
        const char *runsAs = c.runsAs;
        // A new leader is started for each case, so a signal sent in one case cannot hide in the
        // next.
        testsupport::RunningChild leader([runsAs](testsupport::ChildSteps &steps) {
            return testsupport::GroupLeaderNamed(runsAs, steps);
        });
        ASSERT_TRUE(leader.Ready());
        const std::string text = std::to_string(leader.Pid()) + "\n";
        (void)unlink(c.file);
        // The file was removed just before, since one that already stood there would keep its old
        // owner, and the owner is what these cases differ in.
        if (c.account)
            testsupport::PlantFile(c.file, text);
        else
            WriteFile(c.file, text);
        DRAV_WIN_JOIN_INFO info = Request(row);
        ASSERT_EQ(0, DRAVWinJoin1(&info));  // the join did its job
        // A group signalled is waited for: by now its leader would have ended.
        EXPECT_FALSE(leader.Ended()) << "root's process left alone";
        // Who owns the file decides whether the join removes it: the account's stays with its text
        // unchanged, while root's goes although the process it names is spared.
        if (c.account) {
            // Left to its owner, who can still take it away.
            EXPECT_EQ(text, ReadFile(c.file));
            EXPECT_EQ(0, testsupport::AsAccount([&] { return unlink(c.file) == 0 ? 0 : 1; }));
        } else {
            EXPECT_FALSE(Exists(c.file)) << "root's own pid file goes";
        }
    }
}

TEST(WinJoin1Request, RefusedBeforeAnythingIsTouched) {
    struct Case {
        const char *name;
        // The first three default to null, so a row that leaves one out really sends none. The
        // others are copied with strcpy and therefore default to an empty text.
        const char *domain = nullptr, *user = nullptr, *password = nullptr, *dcs = "", *realm = "",
                   *netbios = "";
    } cases[] = {
        {.name = "no name", .user = "admin", .password = kPassword},
        {.name = "no user", .domain = "corp", .password = kPassword},
        {.name = "no password", .domain = "corp", .user = "admin"},
        {.name = "name with a line end",
         .domain = "corp\nsecurity=share",
         .user = "admin",
         .password = kPassword},
        {.name = "DC list with a tab",
         .domain = "corp",
         .user = "admin",
         .password = kPassword,
         .dcs = "dc1\t"},
        {.name = "realm with CR",
         .domain = "corp",
         .user = "admin",
         .password = kPassword,
         .realm = "CORP.LOCAL\r"},
        {.name = "NetBIOS name with an escape",
         .domain = "corp",
         .user = "admin",
         .password = kPassword,
         .netbios = "CORP\x1b"},
    };
    Appliance appliance;
    InstallDomain(appliance);
    const std::string smb = "[global]\n\tsecurity=user\n\tworkgroup=HOME\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, so that a change made by one could not be taken for the
        // result of the next.
        WriteFile(kSmbConf, smb);
        DRAV_WIN_JOIN_INFO info;
        memset(&info, 0, sizeof(info));
        info.iMode = 1;
        info.szName = c.domain;
        info.szUser = c.user;
        info.szPassword = c.password;
        strcpy(info.szDCList, c.dcs);
        strcpy(info.szRealm, c.realm);
        strcpy(info.szNetbiosDomain, c.netbios);
        // A control character in any of these texts refuses the whole request.
        // "corp\nsecurity=share", written into smb.conf, would end its line and turn the rest into
        // a setting of its own.
        EXPECT_EQ(-1, DRAVWinJoin1(&info));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
        EXPECT_EQ("Error System.", StateOf("DRAVWinJoin1"));
        EXPECT_EQ(smb, ReadFile(kSmbConf));
        // No backup copy means that the request was refused before the step that saves the files.
        EXPECT_FALSE(Exists("/usr/drav/etc/smb.conf.bak"));
    }
    EXPECT_EQ(-1, DRAVWinJoin1(nullptr));
    // Checked once at the end: the log covers all the cases and the null request, and not one of
    // them may have called a tool.
    EXPECT_TRUE(Appliance::Calls().empty());
}

}  // namespace

namespace {

TEST(WinMarkElementsTrim, DropsCommentKeysOnly) {
    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(1024));
    // "a#b" and "log;level" hold the comment characters inside the key. Only a key that starts
    // with one is to go.
    for (const char *key : {"#old", ";older", "security", "a#b", "log;level"})
        ASSERT_GE(QLIBCSzHashSetValue(qlibc::InOut(hash), key, "v"), 0);
    ASSERT_EQ(0, DRAVWinMarkElementsTrim(qlibc::InOut(hash)));
    std::vector<std::string> keys;
    // Empty slots have a null key. The order of the slots is the table's own, so the keys are
    // sorted before they are compared.
    for (int i = 0; i < hash->nSlot; ++i)
        if (hash->slot[i].key != nullptr) keys.emplace_back(hash->slot[i].key);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ((std::vector<std::string>{"a#b", "log;level", "security"}), keys);
    EXPECT_EQ(-1, DRAVWinMarkElementsTrim(nullptr));
}

}  // namespace

namespace {

// The ADS workgroup comes from the NetBIOS name, else from the workgroup file;
// when neither is there the section is left as it was and the step fails.
TEST(WinSmbConfModify, AdsWorkgroupFromTheFileOrNothing) {
    // The rows follow the order of the sources: the NetBIOS name wins even when the file names
    // another workgroup, and a file without a name after "Workgroup:" counts the same as no file.
    struct Case {
        const char *name;
        const char *netbios;
        const char *file = nullptr;  // private/workgroup, nullptr: missing
        int rc = 0;
        const char *workgroup = nullptr;  // after, nullptr: smb.conf unchanged
    } cases[] = {
        {.name = "NetBIOS name known",
         .netbios = "CORP",
         .file = "Workgroup: FROMFILE\n",
         .workgroup = "CORP"},
        {.name = "from the workgroup file",
         .netbios = "",
         .file = "Workgroup: FROMFILE\n",
         .workgroup = "FROMFILE"},
        {.name = "file without a name", .netbios = "", .file = "Workgroup:\n", .rc = -1},
        {.name = "no file", .netbios = "", .rc = -1},
    };
    Appliance appliance;
    testsupport::MakeDirs("/usr/drav/etc/private");
    const std::string smb = "[global]\n\tsecurity=user\n\tworkgroup=HOME\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files are reset for each case, as an earlier one may have rewritten smb.conf or
        // left a workgroup file behind.
        WriteFile(kSmbConf, smb);
        (void)unlink("/usr/drav/etc/private/workgroup");
        if (c.file != nullptr) WriteFile("/usr/drav/etc/private/workgroup", c.file);
        DRAV_WIN_JOIN_INFO work;
        memset(&work, 0, sizeof(work));
        work.iMode = 1;
        work.szName = "CORP.LOCAL";
        strcpy(work.szRealm, "CORP.LOCAL");
        strcpy(work.szNetbiosDomain, c.netbios);
        EXPECT_EQ(c.rc, ErrWINISmbConfModify1(&work, 1, 1));
        // On failure the file must be the same byte for byte, so the step has to know the
        // workgroup before it writes anything.
        if (c.workgroup == nullptr) {
            EXPECT_EQ(smb, ReadFile(kSmbConf));
            continue;
        }
        char value[64] = {};
        ASSERT_EQ(0, QLIBCFileGetSectionValue(kSmbConf, "global", "workgroup", value, 64));
        EXPECT_STREQ(c.workgroup, value);
        ASSERT_EQ(0, QLIBCFileGetSectionValue(kSmbConf, "global", "client ldap sasl wrapping",
                                              value, 64));
        // Expected when the step is called directly with 1 for both last arguments. The ADS rows
        // of kRows do not have this key in the section that a whole join leaves.
        EXPECT_STREQ("sign", value);
    }
}

}  // namespace
