// AFP: the transports of the first line of afpd.conf, the running test against
// a fake daemon named by its pid file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/lock_holder.h"
#include "support/processes.h"

using testsupport::Appliance;
using testsupport::FakeProcess;
using testsupport::KeyValues;
using testsupport::WriteFile;

namespace {

constexpr const char *kAfpdConf = "/usr/drav/etc/afpd.conf";

TEST(Afp, TransportsFromTheFirstLine) {
    struct Case {
        const char *conf;
        int transports;
    } cases[] = {
        {"- -tcp -ddp\n", 3},
        {"- -notcp -ddp\n", 2},
        {"- -tcp -noddp -more\n# - -tcp -ddp\n", 1},
        {"\t-   -tcp\t\t-ddp", 3},
        {"- -TCP -DDP\n", 0},
        {"- -tcp\n- -tcp -ddp\n", -1},
        {"", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.conf);
        WriteFile(kAfpdConf, c.conf);
        EXPECT_EQ(c.transports, DRAVAFPNetworkQuery());
    }
    (void)unlink(kAfpdConf);
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVAFPNetworkQuery());
    EXPECT_EQ(0x0900, QLIBCErrGet());

    // Read under the configuration's lock, which a writer holds here.
    WriteFile(kAfpdConf, "- -tcp -ddp\n");
    testsupport::NamedLockHolder writer(0x1006);
    ASSERT_TRUE(writer.Held());
    EXPECT_EQ(-1, DRAVAFPNetworkQuery());
    EXPECT_EQ(0x0400, QLIBCErrGet());
}

TEST(Afp, RunningNeedsTheSwitchAndTheDaemon) {
    testsupport::MakeDirs("/var/run");
    FakeProcess afpd("afpd");
    struct Case {
        const char *runafp;  // nullptr: no key
        bool pidFile;
        int running;
    } cases[] = {
        {nullptr, true, 0}, {"yes", true, 1}, {"NO", true, 0}, {"", true, 1}, {"yes", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.runafp != nullptr ? c.runafp : "(absent)");
        KeyValues info;
        if (c.runafp != nullptr) info.push_back({"runafp", c.runafp});
        Appliance().Info(info);
        if (c.pidFile)
            WriteFile("/var/run/afpd.pid", std::to_string(afpd.Pid()) + "\n");
        else
            (void)unlink("/var/run/afpd.pid");
        EXPECT_EQ(c.running, DRAVAFPIsRunning());
    }
}

}  // namespace
