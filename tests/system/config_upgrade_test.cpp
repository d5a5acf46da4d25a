// The configuration upgrade of a whole appliance: the first table as the update
// road runs it ("all"), and both tables as the boot runs them (`updater -c` for
// each start-up phase, as child processes), from every installed build the table
// tells apart. Each way's tree is compared with its golden dump (the changes from
// the fixture), and a second run, or the boot after the road, changes nothing more.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/child.h"
#include "support/dir_state.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/hermetic.h"
#include "support/tree.h"
#include "updater/configupdate/configupdate.h"
#include "updater/road/boot_steps.h"

using testsupport::Dir;
using testsupport::File;

namespace {

// The system's files, laid by the test alone (the trees that a machine has
// empty, the appliance's own paths absent); the scheduler's working copy of its
// task file too, which a boot finds gone.
const testsupport::HermeticRoots kRoots = {
    {"/etc", "/usr/local", "/var/lib/dpkg"},
    {"/etc.defaults", "/usr/drav", "/var/packages", "/usr/sbin/ipsec", "/tmp/scheduled_tasks"}};
const char *const kEvents[] = {"before_network_start", "before_space_assemble",
                               "before_vorxd_start", "before_service_start"};

// The stored password of the old releases: the string cipher's text in Base64,
// its terminating zero included.
std::string OldForm(const std::string &plain) {
    std::string cipher(256, '\0');
    EXPECT_EQ(DRAVStrCrypt(plain.c_str(), cipher.data(), 256), 0);
    const char *text = DRAVEncodingBase64EncodeStr(cipher.c_str(), strlen(cipher.c_str()) + 1);
    return text != nullptr ? text : "";
}

// An appliance of an old release with every setting the steps change in its old
// form; only the installed build differs between the runs.
void OldAppliance(int build) {
    kRoots.Lay();
    testsupport::Appliance appliance;
    for (const char *path : {"/bin/hostname", "/sbin/initctl", "/usr/sbin/syslog-ng"})
        appliance.StandIn(path);
    appliance.SystemVersion({{"majorversion", "4"},
                             {"minorversion", "1"},
                             {"buildnumber", std::to_string(build)},
                             {"smallfixnumber", "0"}});
    const std::string vpn = "/usr/drav/etc/dravvpnclient/openvpn/";
    // The zone the process keeps, whatever the zone files say; the zone file's
    // bytes are only copied, so a text stands for them in the goldens.
    setenv("TZ", "UTC0", 1);
    const std::string tokyo = "zone file of Tokyo\n";
    testsupport::ApplyToDisk({
        Dir("/.machine-fixture"),
        File("/usr/share/zoneinfo/Timezone/Tokyo", tokyo),
        File("/usr/share/zoneinfo/Timezone/tzlist", "Tokyo=JST-9\n"),
        File("/etc/sysconfig/clock", "ZONE=Timezone/Old\nUTC=false\nARC=false\n"),
        File("/etc/localtime", "old zone"),
        File("/etc/ntp.conf",
             "driftfile /var/lib/ntp/drift\nserver a.pool iburst\nserver b.pool\n"
             "includefile /etc/ntp.conf.pool\n"),
        File("/etc/ntp.conf.pool", "server c.pool\n"),
        File("/etc.defaults/dravinfo.conf",
             "unique=\"drav_x86_412\"\nmaxlanport=\"2\"\nsupport_pci_wifi=\"yes\"\n"
             "ddns_rename_from=\"dnspod.com\"\nddns_rename_to=\"dnspod.cn\"\n"),
        File("/etc/dravinfo.conf",
             "hostname=\"nas-old\"\nconfigured=\"yes\"\nmaxlanport=\"1\"\n"
             "eventpass=\"mail-secret\"\nrun_ntpdate=\"yes\"\nrunsnmpd=\"yes\"\n"
             "usb_disk_warning_percent=\"10\"\nsdcard_warning_percent=\"20\"\n"
             "esata_disk_warning_percent=\"30\"\nusb_partition_warning_percent=\"40\"\n"
             "sdcard_partition_warning_percent=\"50\"\nesata_partition_warning_percent=\"60\"\n"
             "sata_deep_sleep_en=\"yes\"\nsatadeepsleeptimer=\"20\"\ntimezone=\"Tokyo\"\n"
             "domain_dns=\"10.0.0.53\"\ncifs_recycle_bin_enabled=\"no\"\n"),
        File("/etc/sysconfig/network", "NETWORKING=yes\nHOSTNAME=\"nas-old\"\n"),
        File("/etc/hostname", "localhost\n"),
        File("/etc/crontab",
             "#minute\thour\tmdays\tmonth\twdays\twho\tcommand\n"
             "0\t2\t*\t*\t0\troot\t/usr/bin/vacuumdb -a\n"
             "0\t3\t*\t*\t*\troot\t/bin/rm -f /var/log/*.html\n"
             "0\t4\t*\t*\t*\troot\t/usr/drav/bin/dravlocalbkp -a \"t1\"\n"
             "0\t5\t*\t*\t*\troot\t/usr/sbin/ntpdate pool\n"
             "30\t23\t*\t*\t0,6\troot\t/sbin/poweroff\n"
             "0\t22\t*\t*\t1,2,3,4,5\troot\t/sbin/poweroff\n"),
        // Two alike lines are two tasks.
        File("/usr/drav/etc/smarttasks.info", "sda\tquick\t7f\t3:30\nsda\tquick\t7f\t3:30\n"),
        File("/etc/ddns.conf",
             "[Dravonix]\n\tprovider=Dravonix\n\tuser=u\n\tpasswd=ddns-secret\n[dnspod.com]\n"
             "\tprovider=dnspod.com\n\tuser=d\n\tpasswd=pod-secret\n"),
        File("/etc/nfs/drav_nfs_conf", "nfs_enable=\"yes\"\n"),
        File("/etc/dravlocalbkp.conf", "[t1]\n\tbkp_shares=\"photo,music\"\n\tdest=\"usb1\"\n"),
        File("/etc/dravnetbkp.conf", "[n1]\n\tbkp_shares=\"docs\"\n"),
        File("/etc/sysconfig/network-scripts/ifcfg-eth0", "DEVICE=eth0\nBRIDGE=br0\n"),
        File("/etc/sysconfig/network-scripts/ifcfg-br0", "DEVICE=br0\n"),
        File("/etc/sysconfig/network-scripts/ifcfg-lbr0",
             "DEVICE=lbr0\nIPADDR=192.168.1.1\nNETMASK=255.255.255.0\n"),
        File("/etc/hostapd/hostapd-wlan0.conf", "interface=wlan0\n"),
        File("/usr/drav/etc/dravsms.conf",
             "[dravsms]\n\tserver=\"Orange\"\n\tsms_enable=\"yes\"\n\tuser=\"u\"\n\tpasswd=\"" +
                 OldForm("sms-secret") + "\"\n[Orange]\n\tserver=\"orange\"\n"),
        File("/usr/drav/etc/snmpd.conf", "syslocation home\n"),
        File("/usr/drav/etc/private/smbpasswd",
             "admin:1024:AAA:BBB:[U ]:LCT-1:\nguest:1023:CCC:DDD:[U ]:LCT-2:\n", 0644),
        File("/usr/drav/etc.defaults/smb.conf", "[global]\n\tworkgroup=WG\n\tmax protocol=SMB2\n"),
        File("/usr/drav/etc/smb.conf",
             "[global]\n\tworkgroup=WG\n\tmax protocol=SMB2\n[share]\n\tpath=/volume1/share\n"),
        File(vpn + "ovpn_home.conf", "remote=\"vpn.example\"\n"),
        File(vpn + "client_ohome", "client\nplugin /old.so\n"),
        File("/usr/drav/etc/manutil.conf", "x=1\n"),
        File("/usr/drav/etc/php.ini", "x=1\n"),
        File("/usr/drav/apache/conf/server-ca.crt", "CERT\n", 0600),
        File("/usr/drav/etc/sites-available/site.alt_port.conf", "RewriteEngine on\n"),
        File("/usr/drav/postdock/etc/aliases", "root: admin\n"),
        File("/usr/local/etc/rc.d/Pkg.sh", "#!/bin/sh\n", 0755),
        Dir("/var/packages/Pkg"),
        File("/usr/local/sbin/ipsec", "#!/bin/sh\n", 0755),
        File("/usr/local/lib/ipsec/libx.so", "ELF"),
        File("/var/lib/dpkg/status", "Package: a\n"),
    });
}

// The builds the first table tells apart, and one above the last.
std::vector<int> InstalledBuilds() {
    std::set<int> builds;
    for (const auto *row = g_updtConfigTable1; row->step != nullptr; ++row)
        if (row->build != 0) builds.insert(row->build);
    std::vector<int> all(builds.begin(), builds.end());
    all.push_back(all.back() + 1);
    return all;
}

// The road's configuration step, in a child as in the updater's own run.
int RunRoad() {
    return testsupport::InChild([] {
        UPDT_RUN run = {};
        return UPDTStepConfig(&run) == 0 ? 0 : 1;
    });
}

// The boot's four phases, each an updater of its own; their exit statuses.
std::vector<int> RunBoot() {
    std::vector<int> statuses;
    for (const char *event : kEvents)
        statuses.push_back(
            testsupport::RunChild({UPDATER_BINARY, "-c", event, "-p", "/etc.defaults/VERSION"})
                .status);
    return statuses;
}

std::string GoldenPath(int build, const char *way) {
    return std::string(PROJECT_SOURCE_DIR) + "/tests/system/golden/config_upgrade/" +
           std::to_string(build) + "-" + way + ".txt";
}

// The dump of a run against its golden file; a missing or different one is shown
// whole between markers, for review.
void ExpectGolden(int build, const char *way, const std::string &dump) {
    const std::string path = GoldenPath(build, way);
    EXPECT_EQ(testsupport::ReadFile(path), dump) << "=== GOLDEN " << path << "\n"
                                                 << dump << "=== END\n";
}

class ConfigUpgrade : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(ConfigUpgrade, RoadAndBootBringTheOldFilesIntoTheNewForm) {
    const int build = GetParam();
    OldAppliance(build);
    const auto fixture = testsupport::SnapshotTree(kRoots);

    EXPECT_EQ(RunRoad(), 0);
    const auto road = testsupport::SnapshotTree(kRoots);
    ExpectGolden(build, "road", testsupport::TreeDump(fixture, road));
    EXPECT_EQ(RunRoad(), 0);
    EXPECT_EQ(testsupport::TreeDiff(road, testsupport::SnapshotTree(kRoots)), "") << "road again";

    // The boot after the road: as if the boot had run alone.
    const std::vector<int> ok(4, 0);
    EXPECT_EQ(RunBoot(), ok);
    const auto roadThenBoot = testsupport::SnapshotTree(kRoots);

    testsupport::ResetTree(fixture, kRoots);
    ASSERT_EQ(testsupport::TreeDiff(fixture, testsupport::SnapshotTree(kRoots)), "");
    EXPECT_EQ(RunBoot(), ok);
    const auto boot = testsupport::SnapshotTree(kRoots);
    ExpectGolden(build, "boot", testsupport::TreeDump(fixture, boot));
    EXPECT_EQ(RunBoot(), ok);
    EXPECT_EQ(testsupport::TreeDiff(boot, testsupport::SnapshotTree(kRoots)), "") << "boot again";
    EXPECT_EQ(testsupport::TreeDiff(boot, roadThenBoot), "") << "road then boot";
}

INSTANTIATE_TEST_SUITE_P(Builds, ConfigUpgrade, ::testing::ValuesIn(InstalledBuilds()),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Build" + std::to_string(info.param);
                         });

namespace {

// The tree without the temporary files a killed rewrite leaves beside its file
// ("<name>." and nine characters, as MakeTemp names them): files of that form
// that the uninterrupted run does not have, beside a file of the name, or of
// the static resolver list, which goes once it has been applied.
testsupport::Tree WithoutTemporaryFiles(testsupport::Tree tree, const testsupport::Tree &once) {
    static const std::regex kTemp("(.*)\\.[A-Za-z0-9]{9}");
    std::smatch m;
    for (auto it = tree.begin(); it != tree.end();) {
        bool temp = it->second.kind == 'f' && once.count(it->first) == 0 &&
                    std::regex_match(it->first, m, kTemp) &&
                    (tree.count(m[1].str()) != 0 || m[1].str() == "/etc/resolv.conf.static");
        it = temp ? tree.erase(it) : std::next(it);
    }
    return tree;
}

// The names of now that were not there before, one a line.
std::string NewNames(const std::vector<std::string> &before, const std::vector<std::string> &now) {
    std::string added;
    for (const std::string &name : now)
        if (std::find(before.begin(), before.end(), name) == before.end()) added += name + "\n";
    return added;
}

// The record databases' caches built again, in a child.
void RebuildCaches() {
    EXPECT_EQ(testsupport::InChild([] {
                  (void)DRAVUserDBRebuild();
                  (void)DRAVGroupDBRebuild();
                  (void)DRAVShareDBRebuild();
                  return 0;
              }),
              0);
}

const std::vector<std::string> kUpgradeAll = {UPDATER_BINARY, "-c", "all", "-p",
                                              "/etc.defaults/VERSION"};

struct CrashPoint {
    const char *name;
    std::vector<const char *> syscalls;
};

void PrintTo(const CrashPoint &p, std::ostream *os) {
    *os << p.name;
}

class ConfigUpgradeCrash : public ::testing::TestWithParam<CrashPoint> {};

}  // namespace

// The upgrade of the oldest build killed before its K-th call of a kind, for every
// K the run reaches, then run to its end: the tree of one uninterrupted run.
TEST_P(ConfigUpgradeCrash, AKilledRunRunAgainEndsAsOneRun) {
    const int oldest = InstalledBuilds().front();
    OldAppliance(oldest);
    const auto fixture = testsupport::SnapshotTree(kRoots);
    const int status = testsupport::RunChild(kUpgradeAll).status;
    const auto once = testsupport::SnapshotTree(kRoots);
    RebuildCaches();
    const auto onceTmp = testsupport::DirNames("/tmp");

    // One call at a time: strace counts the calls of each syscall apart.
    int kills = 0;
    for (const char *syscall : GetParam().syscalls) {
        for (int k = 1;; ++k) {
            testsupport::ResetTree(fixture, kRoots);
            std::vector<std::string> traced = {
                "/usr/bin/strace",
                "-o",
                "/dev/null",
                "-E",
                "ASAN_OPTIONS=detect_leaks=0",
                "-e",
                std::string("inject=") + syscall + ":signal=KILL:when=" + std::to_string(k)};
            traced.insert(traced.end(), kUpgradeAll.begin(), kUpgradeAll.end());
            auto killed = testsupport::RunChild(traced);
            if (killed.status != 128 + 9) {
                // The run ended before a K-th call: every point has been tried.
                EXPECT_EQ(killed.status, status) << syscall << " " << k << ": " << killed.err;
                break;
            }
            ++kills;
            EXPECT_EQ(testsupport::RunChild(kUpgradeAll).status, status) << syscall << " " << k;
            const auto again = WithoutTemporaryFiles(testsupport::SnapshotTree(kRoots), once);
            EXPECT_EQ(testsupport::TreeDiff(once, again), "")
                << "killed before " << syscall << " " << k;
            // What the killed run left in /tmp goes with the next run of its writer:
            // the record databases' rebuilds.
            if (NewNames(onceTmp, testsupport::DirNames("/tmp")).empty()) continue;
            RebuildCaches();
            EXPECT_EQ(NewNames(onceTmp, testsupport::DirNames("/tmp")), "")
                << "killed before " << syscall << " " << k;
        }
    }
    EXPECT_GT(kills, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ConfigUpgradeCrash,
    ::testing::Values(CrashPoint{"Rename", {"rename", "renameat", "renameat2"}},
                      CrashPoint{"Unlink", {"unlink", "unlinkat"}},
                      CrashPoint{"ProcessStart", {"fork", "vfork", "clone", "clone3"}}),
    [](const ::testing::TestParamInfo<CrashPoint> &info) { return info.param.name; });
