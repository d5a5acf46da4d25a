// A failure of a public function records its code beside its log line, also
// when a file step fails after the work began: the zone, PPPoE and DHCP server
// files, one row each (the domain join's files: win_stored_files_test.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/hermetic.h"
#include "support/log_capture.h"

using testsupport::Appliance;
using testsupport::MakeDirs;
using testsupport::WriteFile;

namespace {

// A table of failures, run one row at a time by the parameterised test at the end. A row first
// lays the files that bring its call to one chosen step, then makes the call, and the test
// compares the return value, the recorded code and, where the row names one, the log line. Codes
// differ by the kind of step: 0x0D00 for a null argument, 0x0900 for a file or folder that cannot
// be opened or made, 0x2800 for a failed move and 0x2A00 for a failing script.
struct Row {
    const char *name;
    std::function<void()> prepare;
    std::function<int()> call;
    int rc = -1;
    int code;
    const char *log = nullptr;  // the line logged beside it, when there is one
};

// The host's ppp package leaves nothing in "/etc/ppp" here.
void PPPoEAccount() {
    testsupport::HermeticRoots{.trees = {"/etc/ppp"}, .absent = {}}.Lay();
    // The account file is there but no secrets file, so reading gets past the first and fails on
    // the second.
    WriteFile("/etc/ppp/pppoe.conf", "ETH=eth0\nUSER=u\n");
}

const Row kRows[] = {
    {.name = "ZoneWithoutTheClockFolder",
     .prepare =
         [] {
             // The zone file and its entry in the list are both valid, so the call gets as far as
             // the clock file, whose folder is removed below.
             WriteFile("/usr/share/zoneinfo/Timezone/Tokyo",
                       testsupport::ReadFile(PROJECT_SOURCE_DIR "/tests/service/zoneinfo/Tokyo"));
             WriteFile("/usr/share/zoneinfo/Timezone/tzlist", "Tokyo=JST-9\n");
             Appliance().Info({{"timezone", "Old"}});
             std::filesystem::remove_all("/etc/sysconfig");
         },
     .call = [] { return DRAVZoneSet("Tokyo", 0); },
     .code = 0x0900,
     .log = ".*DRAVZoneSet\\([0-9]+\\): fopen SZF_CLOCK_TMP failed"},
    {.name = "DaylightSavingWithoutItsFlag",
     .prepare = [] {},
     .call = [] { return DRAVZoneIsDayLightSaving(nullptr); },
     .code = 0x0D00,
     .log = "DRAVZoneIsDayLightSaving: parameter error"},
    {.name = "PPPoEAccountWithoutItsRecord",
     .prepare = [] {},
     .call = [] { return DRAVPPPoEConfGet(nullptr); },
     .code = 0x0D00,
     .log = "service_pppoe \\([0-9]+\\) bad parameter PPPoEConf"},
    {.name = "PPPoEAccountWithoutSecrets",
     .prepare = PPPoEAccount,
     .call =
         [] {
             DRAV_PPPOE_CONF conf;
             return DRAVPPPoEConfGet(&conf);
         },
     .code = 0x0900,
     .log = "service_pppoe \\([0-9]+\\) Failed to open /etc/ppp/pap-secrets"},
    {.name = "PPPoESecretsOverAFolder",
     .prepare =
         [] {
             PPPoEAccount();
             // A folder with something in it stands where the secrets file belongs. A file cannot
             // be renamed over a folder, so the new contents can be written but not moved into
             // place.
             MakeDirs("/etc/ppp/pap-secrets/x");
         },
     .call =
         [] {
             DRAV_PPPOE_CONF conf = {};
             strcpy(conf.szIF, "eth1");
             strcpy(conf.szUser, "v");
             strcpy(conf.szPassword, "pw");
             return DRAVPPPoEConfSet(conf);
         },
     .code = 0x2800,
     .log = "service_pppoe \\([0-9]+\\) Failed to move PPPoE setting into place .*"},
    {.name = "PPPoEStartScriptFailing",
     .prepare =
         [] {
             // The script exists and runs but ends with status 3, which the call reports as -1.
             // The row names no log line, so none is checked.
             Appliance().Info({{"pppoe_enable", "no"}}).StandIn("/usr/sbin/adsl-start", "exit 3");
         },
     .call = [] { return DRAVPPPoEServiceSet(1); },
     .code = 0x2A00},
    {.name = "DhcpServerFolderCannotBeMade",
     .prepare = [] { WriteFile("/etc/dhcpd", ""); },
     .call =
         [] {
             // The settings are complete and the range lies within the network, so the plain file
             // named like the folder is what goes wrong. The call still returns 0: here the
             // recorded code and the log line are the signs of the failure, not the result.
             DRAV_DHCP_SERVER_CONF conf = {};
             conf.leaseTime = 86400;
             strcpy(conf.szIf, "gbr");
             strcpy(conf.szTag, "gnet");
             strcpy(conf.szRangeStart, "192.168.50.100");
             strcpy(conf.szRangeEnd, "192.168.50.200");
             strcpy(conf.szNetmask, "255.255.255.0");
             strcpy(conf.szGateway, "192.168.50.254");
             strcpy(conf.szDNS1, "192.168.50.1");
             return DRAVNetDHCPServerConfSet(&conf, 1);
         },
     .rc = 0,
     .code = 0x0900,
     .log = ".*Failed to mkdir \\[/etc/dhcpd\\]"},
};

// GoogleTest finds this by its name and uses it to print a parameter. Without it a failing row
// would be shown as raw bytes, since a Row has no stream operator.
void PrintTo(const Row &row, std::ostream *os) {
    *os << row.name;
}

class FailureCode : public ::testing::TestWithParam<Row> {};

// The preparation runs before the log capture starts and before the code is cleared, so nothing it
// logs or records can pass for the result of the call.
TEST_P(FailureCode, IsRecordedBesideItsLogLine) {
    const Row &row = GetParam();
    row.prepare();
    testsupport::LogCapture log;
    QLIBCErrSet(0);
    EXPECT_EQ(row.rc, row.call());
    EXPECT_EQ(row.code, QLIBCErrGet());
    if (row.log != nullptr) log.ExpectHasAll({row.log});
}

INSTANTIATE_TEST_SUITE_P(Table, FailureCode, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) {
                             // The row's name becomes part of the test's name, so it must be
                             // unique and made of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

}  // namespace
