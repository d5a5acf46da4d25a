// AFP: the transports of the first line of afpd.conf, the running test against
// a fake daemon named by its pid file, and the Time Machine share that follows
// renames and deletes with Avahi's restart as a stand-in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/lock_holder.h"
#include "support/processes.h"

using testsupport::Appliance;
using testsupport::FakeProcess;
using testsupport::KeyValues;
using testsupport::WriteFile;

namespace {

constexpr const char *kAfpdConf = "/usr/drav/etc/afpd.conf";

TEST(Afp, TransportsFromTheFirstLine) {
    // The answer is a bit set: 1 for -tcp, 2 for -ddp, 3 for both, 0 when neither is recognised.
    // Options are matched by case, so "-TCP -DDP" gives 0, and an extra option such as "-more" is
    // passed over. A first line of just "- -tcp" gives -1, and the fuller second line, which alone
    // would give 3, does not rescue it.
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
    // The code is cleared first, so the 0x0900 below must come from this call on the missing file.
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVAFPNetworkQuery());
    EXPECT_EQ(0x0900, QLIBCErrGet());

    // Read under the configuration's lock, which a writer holds here.
    WriteFile(kAfpdConf, "- -tcp -ddp\n");
    // The file just written would give 3, so the -1 below comes from the held lock. Its code,
    // 0x0400, tells a busy lock from the missing file's 0x0900.
    testsupport::NamedLockHolder writer(0x1006);
    ASSERT_TRUE(writer.Held());
    EXPECT_EQ(-1, DRAVAFPNetworkQuery());
    EXPECT_EQ(0x0400, QLIBCErrGet());
}

// DRAVAFPIsRunning needs both the setting and a pid file that leads to a live afpd. A missing key
// counts as off while an empty value counts as on, so a caller must not treat the two alike.
TEST(Afp, RunningNeedsTheSwitchAndTheDaemon) {
    testsupport::MakeDirs("/var/run");
    // The process lives through all the rows, so the 0 of the last row is due to the missing pid
    // file and not to a dead daemon.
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
        // The file of an earlier row would still be there, so a row without one has to remove it.
        if (c.pidFile)
            WriteFile("/var/run/afpd.pid", std::to_string(afpd.Pid()) + "\n");
        else
            (void)unlink("/var/run/afpd.pid");
        EXPECT_EQ(c.running, DRAVAFPIsRunning());
    }
}

// A result above zero means the key was found, even with an empty value: the rows that expect ""
// depend on that, and "(absent)" is left for a missing key. The text is copied into the returned
// string before the local buffer goes.
std::string Key(const char *key) {
    char v[600] = "";
    return QLIBCFileGetKeyValue("/etc/dravinfo.conf", key, v, sizeof(v), 0) > 0 ? v : "(absent)";
}

// The defaults let a row name just what matters to it. Designated initialisers must keep the order
// of the members here, so a new member has to go where the rows can still list it in order.
struct TimeMachineCase {
    const char *what;
    const char *share = nullptr;  // the setting before; nullptr: no key
    int op = 0;                   // 0 set on a rename, 1 delete
    const char *oldName = nullptr;
    const char *newName = nullptr;
    int result = 0;
    const char *shareAfter;
    // The rows start with the map at "old", so "old" here means that the call left it alone.
    const char *mapAfter;
    bool avahi = false;  // restarted
};

TEST(TimeMachine, FollowsRenamesAndDeletes) {
    // A rename acts when the old name matches the setting without regard to case, or when no old
    // name is given, and then writes both keys. A delete empties the share key instead of removing
    // it and leaves the map as it was. Avahi is restarted just in the rows where the setting
    // changed.
    const TimeMachineCase cases[] = {
        {.what = "rename of the share, other case",
         .share = "tm",
         .oldName = "TM",
         .newName = "Backups",
         .shareAfter = "Backups",
         .mapAfter = "Backups",
         .avahi = true},
        {.what = "rename of another share",
         .share = "tm",
         .oldName = "Backup",
         .newName = "Other",
         .shareAfter = "tm",
         .mapAfter = "old"},
        {.what = "no old name always sets",
         .share = "tm",
         .newName = "New",
         .shareAfter = "New",
         .mapAfter = "New",
         .avahi = true},
        {.what = "no old name without a setting",
         .newName = "New",
         .shareAfter = "New",
         .mapAfter = "New",
         .avahi = true},
        {.what = "a rename without a setting",
         .oldName = "tm",
         .newName = "New",
         .shareAfter = "(absent)",
         .mapAfter = "old"},
        {.what = "an empty setting",
         .share = "",
         .oldName = "tm",
         .newName = "New",
         .shareAfter = "",
         .mapAfter = "old"},
        {.what = "caseless beyond ASCII",
         .share = "Ärger",
         .oldName = "äRGER",
         .newName = "Neu",
         .shareAfter = "Neu",
         .mapAfter = "Neu",
         .avahi = true},
        {.what = "delete of the share",
         .share = "Backups",
         .op = 1,
         .oldName = "BACKUPS",
         .shareAfter = "",
         .mapAfter = "old",
         .avahi = true},
        {.what = "delete of another share",
         .share = "Backups",
         .op = 1,
         .oldName = "Other",
         .shareAfter = "Backups",
         .mapAfter = "old"},
        {.what = "delete without a setting",
         .op = 1,
         .oldName = "Backups",
         .shareAfter = "(absent)",
         .mapAfter = "old"},
        {.what = "no new name",
         .share = "tm",
         .oldName = "tm",
         .result = -1,
         .shareAfter = "tm",
         .mapAfter = "old"},
        {.what = "no name to delete",
         .share = "tm",
         .op = 1,
         .result = -1,
         .shareAfter = "tm",
         .mapAfter = "old"},
    };
    for (const TimeMachineCase &c : cases) {
        SCOPED_TRACE(c.what);
        KeyValues info = {{"time_machine_share_map", "old"}};
        // An empty share writes the key with no value, which is a different case from leaving the
        // key out.
        if (c.share != nullptr) info.push_back({"time_machine_share", c.share});
        Appliance().Info(info).StandIn("/usr/drav/etc/rc.d/S99avahi.sh");
        (void)unlink(testsupport::kCallLog);
        QLIBCErrSet(0);
        int rc = c.op == 0 ? DRAVAFPTimeMachineSet(c.oldName, c.newName)
                           : DRAVAFPTimeMachineDel(c.oldName);
        EXPECT_EQ(c.result, rc);
        if (rc < 0) {
            EXPECT_EQ(0x0D00, QLIBCErrGet());
        }
        EXPECT_EQ(c.shareAfter, Key("time_machine_share"));
        EXPECT_EQ(c.mapAfter, Key("time_machine_share_map"));
        std::vector<std::vector<std::string>> avahi;
        // The whole list of calls is compared, so a second restart, or one in a row that changes
        // nothing, fails the test too.
        if (c.avahi) avahi.push_back({"/usr/drav/etc/rc.d/S99avahi.sh", "restart"});
        EXPECT_EQ(avahi, Appliance::Calls());
    }
}

TEST(TimeMachine, ReadingTheShare) {
    Appliance().Info({{"time_machine_share", "Backups"}});
    // Four bytes hold "Bac" and the terminator. The name is cut to fit and the call still returns
    // 1, so the return value does not tell a caller that the name was shortened.
    char small[4] = "";
    EXPECT_EQ(1, DRAVAFPTimeMachineGet(small, sizeof(small)));
    EXPECT_STREQ("Bac", small);
    for (int cb : {0, -1}) {
        QLIBCErrSet(0);
        EXPECT_EQ(-1, DRAVAFPTimeMachineGet(small, cb));
        EXPECT_EQ(0x0D00, QLIBCErrGet());
    }
    EXPECT_EQ(-1, DRAVAFPTimeMachineGet(nullptr, 8));
    // A name longer than the setting's field is no name of a share.
    Appliance().Info({{"time_machine_share", std::string(492, 'n')}});
    // The buffer has room for all 492 characters, so the refusal comes from the length of the
    // stored value and not from the caller's size.
    char name[600];
    EXPECT_EQ(-1, DRAVAFPTimeMachineGet(name, sizeof(name)));
    // Without an old name the set normally goes ahead whatever is stored, yet it fails here while
    // the overlong value stands.
    EXPECT_EQ(-1, DRAVAFPTimeMachineSet(nullptr, "New"));
    (void)unlink("/etc/dravinfo.conf");
    EXPECT_EQ(-1, DRAVAFPTimeMachineGet(name, sizeof(name)));
}

TEST(TimeMachine, AFailedAvahiRestartFailsTheChange) {
    Appliance().Info({{"time_machine_share", "tm"}}).StandIn("/usr/drav/etc/rc.d/S99avahi.sh");
    testsupport::LogCapture log;
    // With this lock held elsewhere the rename returns -1, though one just like it succeeds in the
    // table above.
    testsupport::NamedLockHolder other(0x1000006);
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(-1, DRAVAFPTimeMachineSet("tm", "New"));
    // The new name is already stored when the call fails. A caller must not read -1 as meaning
    // that nothing was changed.
    EXPECT_EQ("New", Key("time_machine_share"));
    EXPECT_TRUE(log.Has(R"(afp_time_machine_set\.cpp:\d+ Failed to QLIBCINFOSetKeyValue )"
                        R"('time_machine_share', errno=0x[0-9A-F]+)"));
}

}  // namespace
