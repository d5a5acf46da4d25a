// The updater program run as a child on a simulated appliance: its command line.
#include <gtest/gtest.h>

#include "support/appliance.h"
#include "support/child.h"
#include "support/files.h"
#include "support/syslog_capture.h"

using testsupport::ReadFile;
using testsupport::RunChild;

namespace {

// The help test compares this text byte for byte with the end of the child's output, so its
// spelling, its inner blanks and the final newline all count.
const std::string kUsage =
    "updater [-h] [[-g][-v vol][-x]] [[-c before_network_start|before_service_start][-p version "
    "file]] [-d vol]\n"
    " -g: for group update\n"
    " -c: Do configuration upgrade\n"
    " -p: version file path for '-c' option \n"
    " -v: specify an avaible volume for upgrade task.\n"
    " -x: decompress hda1.tgz to DravUpgrade.tar, default to mv hda1.tgz to DravUpgrade.tar.gz\n"
    " -d: specify an upd@ter path and check version of system on disk.\n";

}  // namespace

TEST(UpdaterCli, HelpPrintsBannerThenUsageAfterTheStartOfTheRun) {
    testsupport::Appliance appliance;
    testsupport::WriteFile("/var/log/dravupdate.log", std::string(10001, 'x'));
    testsupport::SyslogCapture syslog;
    // Options are taken in order: -x is accepted, -h prints the usage and ends the run with 0, and
    // -q, which alone gives 255, is not reached.
    auto r = RunChild({UPDATER_BINARY, "-x", "-h", "-q"});
    EXPECT_EQ(r.status, 0);
    // This must be an ASSERT, because the unsigned subtraction below would wrap if the output were
    // shorter than the usage.
    ASSERT_GT(r.out.size(), kUsage.size());
    std::string banner = r.out.substr(0, r.out.size() - kUsage.size());
    EXPECT_NE(banner.find('\n'), std::string::npos) << "a banner line before the usage";
    EXPECT_EQ(r.out.substr(banner.size()), kUsage);
    // The run's start happened first: A:0, the log rotated, its first line.
    EXPECT_EQ(ReadFile("/tmp/update.progress"), "A:0:      ");
    auto lines = testsupport::ReadLines("/var/log/dravupdate.log");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("\tStart of the update..."), std::string::npos);
    EXPECT_TRUE(syslog.Has("updater:[0-9]+ Start of the updater\\.\\.\\."));
}

TEST(UpdaterCli, BadOptionsExit255WithTheirLogLine) {
    testsupport::Appliance appliance;
    // Covers unknown letters, options without their value and a bad letter behind a good one; with
    // -Z ahead of -h the run ends before the usage is printed.
    const std::vector<std::vector<std::string>> cases = {
        {"-q"}, {"-v"}, {"-g", "-r"}, {"-c"}, {"-p"}, {"-d"}, {"-x", "-Z", "-h"},
    };
    for (const auto &args : cases) {
        // A new capture per case keeps a line logged for an earlier case from satisfying this one.
        testsupport::SyslogCapture syslog;
        std::vector<std::string> argv = {UPDATER_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        auto r = RunChild(argv);
        EXPECT_EQ(r.status, 255) << args.back();
        EXPECT_TRUE(syslog.Has("updater:[0-9]+ updater: invalid option \\[\\?\\]")) << args.back();
        EXPECT_EQ(r.out, "") << "no usage after a bad option";
    }
}

TEST(UpdaterCli, DiskCheckOutsideANetworkInstallExits255) {
    testsupport::Appliance appliance;  // booted: "/initrd" exists
    testsupport::SyslogCapture syslog;
    // -d wins over -c.
    auto r = RunChild({UPDATER_BINARY, "-c", "all", "-d", "/volume1/upd@te"});
    EXPECT_EQ(r.status, 255);
    // With "/initrd" present the run does not count as a network install, hence the 0 in the line.
    EXPECT_TRUE(syslog.Has("updater:[0-9]+ Bad parameters: is network install: 0"));
}
