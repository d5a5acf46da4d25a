// The files a domain join leaves for later logins and name lookups (krb5.conf,
// the workgroup file, the trusted-domain list) are replaced whole: a write that
// fails in the middle keeps the old file byte for byte, with its mode, and
// leaves no temporary file beside it; one that cannot take its place records
// the code of its rename.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"

using testsupport::Appliance;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// fn's result, run in a child whose writes cannot take a file beyond limit
// bytes: a write past it fails (EFBIG, the signal ignored), as on a full disk.
int WithFileSizeLimit(rlim_t limit, const std::function<int()> &fn) {
    return testsupport::InChild([&] {
               (void)signal(SIGXFSZ, SIG_IGN);
               struct rlimit rl = {limit, limit};
               if (setrlimit(RLIMIT_FSIZE, &rl) != 0) return 99;
               return fn() + 10;
           }) -
           10;
}

DRAV_WIN_JOIN_INFO Work() {
    DRAV_WIN_JOIN_INFO work;
    memset(&work, 0, sizeof(work));
    work.iMode = 1;
    work.szName = "CORP.LOCAL";
    work.szUser = "admin";
    work.szPassword = "pw";
    strcpy(work.szDCList, "10.0.0.1:88");
    strcpy(work.szRealm, "CORP.LOCAL");
    strcpy(work.szNetbiosDomain, "CORP");
    return work;
}

int Krb5Conf() {
    DRAV_WIN_JOIN_INFO work = Work();
    return DRAVWinKrb5ConfCreate(&work, 1, 1);
}

int Workgroup() {
    char out[127] = "";
    return WINIWorkgroup(out, 127, "10.0.0.5");
}

// A workgroup name longer than the limit of the failing write.
const std::string kLongDomain = "OWN" + std::string(100, 'D');

void NmbLookup(Appliance &appliance) {
    appliance.StandIn("/usr/drav/bin/nmblookup",
                      "printf '\\tCORP           #1c$ - #GROUP$ B <ACTIVE>\\n'");
}

// Not an ADS member: only the own domain is listed, without asking it.
void OwnDomainOnly(Appliance &appliance) {
    appliance.Defaults({{"supporttrustdomain", "yes"}});
    appliance.Info({{"runsamba", "yes"}});
    WriteFile("/usr/drav/etc/smb.conf",
              "[global]\n\tsecurity=user\n\tworkgroup=" + kLongDomain + "\n");
    WriteFile("/usr/drav/etc/private/trust_domain_info", "x\n");  // as the update writes it
    appliance.StandIn("/usr/drav/bin/wbinfo",
                      "[ \"$2\" = --verbose ] && { echo x; exit 0; }\n"
                      "echo " +
                          kLongDomain);
}

TEST(WinStoredFiles, AFailedWriteKeepsTheOldFileWhole) {
    struct Case {
        const char *name;
        const char *file;
        std::function<void(Appliance &)> prepare = nullptr;
        int (*call)();
        rlim_t limit;  // below the new content's size
        int failed, done = 0;
        std::string now;
    } cases[] = {
        {.name = "krb5.conf",
         .file = "/etc/krb5.conf",
         .call = Krb5Conf,
         .limit = 16,
         .failed = -1,
         .done = 1,
         .now = "[libdefaults]\n\tdefault_realm = CORP.LOCAL\n\tdns_lookup_realm = true\n"
                "\tdns_lookup_kdc = true\n\n[realms]\n\tCORP.LOCAL = {\n\t\tkdc = 10.0.0.1\n\t}\n"},
        {.name = "workgroup",
         .file = "/usr/drav/etc/private/workgroup",
         .prepare = NmbLookup,
         .call = Workgroup,
         .limit = 8,
         .failed = -1,
         .now = "Workgroup: CORP\n"},
        {.name = "trusted domains",
         .file = "/usr/drav/etc/private/domain_list",
         .prepare = OwnDomainOnly,
         .call = DRAVWinTrustDomainInfoUpdate,
         .limit = 40,
         .failed = -1,
         .now = kLongDomain + "\n"},
    };
    const std::string old = "old content that must stay whole\n";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance appliance;
        testsupport::MakeDirs("/usr/drav/etc/private");
        if (c.prepare) c.prepare(appliance);
        WriteFile(c.file, old, 0640);
        const std::string dir = std::string(c.file).substr(0, std::string(c.file).rfind('/'));
        const std::vector<std::string> names = testsupport::DirNames(dir);

        EXPECT_EQ(c.failed, WithFileSizeLimit(c.limit, c.call));
        EXPECT_EQ(old, ReadFile(c.file));
        EXPECT_EQ(names, testsupport::DirNames(dir)) << "no temporary file is left";

        EXPECT_EQ(c.done, c.call());
        EXPECT_EQ(c.now, ReadFile(c.file));
        EXPECT_EQ(0640u, testsupport::ModeOf(c.file));
        EXPECT_EQ(names, testsupport::DirNames(dir));
    }
}

// A file that cannot take its place (a folder stands at its name) fails with the
// code of its rename recorded beside the log line.
TEST(WinStoredFiles, AFileThatCannotTakeItsPlaceRecordsItsCode) {
    struct Case {
        const char *name;
        const char *file;
        std::function<void(Appliance &)> prepare = nullptr;
        std::function<int()> call;
        const char *log;
    } cases[] = {
        {.name = "workgroup",
         .file = "/usr/drav/etc/private/workgroup",
         .prepare = NmbLookup,
         .call = Workgroup,
         .log = "WINIWorkgroup\\([0-9]+\\) failed to write /usr/drav/etc/private/workgroup"},
        {.name = "smb.ads",
         .file = "/usr/drav/etc/smb.ads",
         .call =
             [] {
                 DRAV_WIN_JOIN_INFO work = Work();
                 return WINICheckAndJoinDomain(&work, 1, 0);
             },
         .log = ".*write smb.ads fail"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance appliance;
        if (c.prepare) c.prepare(appliance);
        testsupport::MakeDirs(std::string(c.file) + "/x");
        testsupport::LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(-1, c.call());
        EXPECT_EQ(0x2800, QLIBCErrGet());
        log.ExpectHasAll({c.log});
    }
}

}  // namespace
