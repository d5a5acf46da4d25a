// The replication watch list kept in step with the shares: the (old, new) pairs
// of records against the argument vectors that the stand-ins of the three
// replication tools note, the models without replication, and tools that die.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "core/qlibc.h"
#include "drav/share_owners.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/log_capture.h"
#include "support/share_fixture.h"

using Calls = std::vector<std::vector<std::string>>;

namespace {

// These paths are also the first element of each expected argument vector below.
constexpr const char *kRm = "/usr/drav/bin/s2s_rmWatchedShare";
constexpr const char *kAdd = "/usr/drav/bin/s2s_addWatchedShare";
constexpr const char *kSync = "/usr/drav/bin/s2s_syncShareRealtimeTask";

// Builds a record in memory alone; nothing is stored in smb.conf or the share cache, so the calls
// under test work from the two records they are handed. The caller owns the result.
drav::SharePtr Record(const char *name, const char *path, unsigned status) {
    const DRAVSHARE t = testsupport::ShareTemplate({.name = name,
                                                    .comment = "",
                                                    .path = path,
                                                    .noAccess = "",
                                                    .write = "",
                                                    .read = "",
                                                    .fType = 2,
                                                    .fBrowseable = 1,
                                                    .status = status});
    return drav::SharePtr(DRAVShareAlloc(&t));
}

testsupport::Appliance Replicating(const char *body = "exit 0") {
    testsupport::Appliance a;
    a.Defaults({{"support_s2s", "yes"}});
    for (const char *tool : {kRm, kAdd, kSync}) a.StandIn(tool, body);
    return a;
}

}  // namespace

TEST(S2SWatch, UpdateOldNewTable) {
    // What a row leaves out counts too: a missing status is 0, and a missing want means that no
    // tool may run.
    struct Case {
        const char *what;
        const char *oldName, *oldPath;
        unsigned oldStatus = 0;
        const char *newName, *newPath;
        unsigned newStatus = 0;
        Calls want = {};
    };
    // In the statuses 0x2 is encrypted, 0x1 locked and 0x4 auto-decrypt. A removal is given the
    // old name, the old data path, the encrypted flag and 0; an addition the old name, the new
    // name, the new data path and the encrypted flag. The data path decides, not the name:
    // renaming data to docs at the same path runs nothing, while going from 0 to 0x3 at
    // /volume1/data moves the data to /volume1/@data@ and runs both tools.
    const Case cases[] = {
        {.what = "a change of settings only",
         .oldName = "data",
         .oldPath = "/volume1/data",
         .newName = "data",
         .newPath = "/volume1/data",
         .newStatus = 0x100},
        {.what = "a rename whose data stays",
         .oldName = "data",
         .oldPath = "/volume1/data",
         .newName = "docs",
         .newPath = "/volume1/data"},
        {.what = "a rename within the volume",
         .oldName = "data",
         .oldPath = "/volume1/data",
         .newName = "docs",
         .newPath = "/volume1/docs",
         .want = {{kRm, "data", "/volume1/data", "0", "0"},
                  {kAdd, "data", "docs", "/volume1/docs", "0"}}},
        {.what = "a move to the other volume",
         .oldName = "data",
         .oldPath = "/volume1/data",
         .oldStatus = 0x100,
         .newName = "data",
         .newPath = "/volume2/data",
         .newStatus = 0x100,
         .want = {{kRm, "data", "/volume1/data", "0", "0"},
                  {kAdd, "data", "data", "/volume2/data", "0"}}},
        {.what = "encrypted in place: the data moves into the lower directory",
         .oldName = "data",
         .oldPath = "/volume1/data",
         .newName = "data",
         .newPath = "/volume1/data",
         .newStatus = 0x3,
         .want = {{kRm, "data", "/volume1/data", "0", "0"},
                  {kAdd, "data", "data", "/volume1/@data@", "1"}}},
        {.what = "an encrypted share renamed",
         .oldName = "data",
         .oldPath = "/volume1/data",
         .oldStatus = 0x3,
         .newName = "docs",
         .newPath = "/volume1/docs",
         .newStatus = 0x3,
         .want = {{kRm, "data", "/volume1/@data@", "1", "0"},
                  {kAdd, "data", "docs", "/volume1/@docs@", "1"}}},
        {.what = "an encrypted share whose auto-decrypt bit changed",
         .oldName = "data",
         .oldPath = "/volume1/data",
         .oldStatus = 0x3,
         .newName = "data",
         .newPath = "/volume1/data",
         .newStatus = 0x7,
         .want = {{kSync, "data"}}},
        {.what = "an encrypted share locked, nothing else",
         .oldName = "data",
         .oldPath = "/volume1/data",
         .oldStatus = 0x2,
         .newName = "data",
         .newPath = "/volume1/data",
         .newStatus = 0x3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set up again for each row, with the call log removed, so that the calls compared below
        // are this row's own.
        Replicating();
        (void)unlink(testsupport::kCallLog);
        auto oldRec = Record(c.oldName, c.oldPath, c.oldStatus);
        auto newRec = Record(c.newName, c.newPath, c.newStatus);
        EXPECT_EQ(DRAVBackupS2SWatchedShareUpdate(oldRec.get(), newRec.get()), 0);
        // The comparison covers order as well: the old entry has to be removed before the new one
        // is added.
        EXPECT_EQ(testsupport::Appliance::Calls(), c.want);
    }
}

TEST(S2SWatch, AnOldRecordWithoutANameRunsNothing) {
    Replicating();
    // The path differs from the new record's, a move that runs two tools when the old record has a
    // name, so the empty name alone accounts for the silence.
    DRAVSHARE nameless = testsupport::ShareTemplate({.name = "",
                                                     .comment = "",
                                                     .path = "/volume1/data",
                                                     .noAccess = "",
                                                     .write = "",
                                                     .read = "",
                                                     .fType = 2,
                                                     .fBrowseable = 1});
    auto newRec = Record("data", "/volume2/data", 0);
    // An empty name is a quiet success, unlike a NULL record, which fails with a parameter error.
    EXPECT_EQ(DRAVBackupS2SWatchedShareUpdate(&nameless, newRec.get()), 0);
    EXPECT_EQ(testsupport::Appliance::Calls(), Calls{});
}

TEST(S2SWatch, AutoDecryptChangeSyncsTheRealtimeTask) {
    Replicating();
    // Plain records with the bit alone: the paths are equal without any lookup.
    auto oldRec = Record("data", "/volume1/data", 0);
    // The encrypted bit is left clear on both sides, which shows that the synchronisation follows
    // the auto-decrypt bit by itself.
    auto newRec = Record("data", "/volume1/data", DRAV_SHARE_AUTODECRYPT);
    EXPECT_EQ(DRAVBackupS2SWatchedShareUpdate(oldRec.get(), newRec.get()), 0);
    EXPECT_EQ(testsupport::Appliance::Calls(), (Calls{{kSync, "data"}}));
}

TEST(S2SWatch, DeletePassesTheEncryptedFlagAndOne) {
    Replicating();
    auto plain = Record("data", "/volume1/data", 0);
    auto enc = Record("secret", "/volume1/secret", DRAV_SHARE_ENCRYPTED | DRAV_SHARE_LOCKED);
    EXPECT_EQ(DRAVBackupS2SWatchedShareDelete(plain.get()), 0);
    EXPECT_EQ(DRAVBackupS2SWatchedShareDelete(enc.get()), 0);
    // The last argument tells a deletion, 1, from the removal that begins an update, 0. The path
    // is passed as the record holds it, /volume1/secret, where an update names the lower directory
    // of an encrypted share.
    EXPECT_EQ(testsupport::Appliance::Calls(),
              (Calls{{kRm, "data", "/volume1/data", "0", "1"},
                     {kRm, "secret", "/volume1/secret", "1", "1"}}));
}

TEST(S2SWatch, NothingRunsWithoutReplicationOrWithoutTheTools) {
    // Name and path both differ, so with replication and all tools in place this pair would run a
    // removal and an addition.
    auto oldRec = Record("data", "/volume1/data", 0);
    auto newRec = Record("docs", "/volume1/docs", 0);
    {
        SCOPED_TRACE("a model without replication, tools present");
        testsupport::Appliance a;
        a.Defaults({{"support_s2s", "no"}});
        for (const char *tool : {kRm, kAdd, kSync}) a.StandIn(tool);
        EXPECT_EQ(DRAVBackupS2SWatchedShareUpdate(oldRec.get(), newRec.get()), 0);
        EXPECT_EQ(DRAVBackupS2SWatchedShareDelete(oldRec.get()), 0);
        EXPECT_EQ(testsupport::Appliance::Calls(), Calls{});
    }
    {
        SCOPED_TRACE("replication without the synchronising tool: no update; delete still runs");
        testsupport::Appliance a;
        a.Defaults({{"support_s2s", "yes"}});
        a.StandIn(kRm).StandIn(kAdd);
        // Asserted because the block depends on the tool being absent; a failed unlink would leave
        // the wrong case under test.
        ASSERT_EQ(unlink(kSync), 0);
        // This pair would need just the remove and add tools, both present, yet the update does
        // nothing while the third is missing.
        EXPECT_EQ(DRAVBackupS2SWatchedShareUpdate(oldRec.get(), newRec.get()), 0);
        EXPECT_EQ(testsupport::Appliance::Calls(), Calls{});
        EXPECT_EQ(DRAVBackupS2SWatchedShareDelete(oldRec.get()), 0);
        // The list holds the deletion's call alone, so the update before it added nothing.
        EXPECT_EQ(testsupport::Appliance::Calls(),
                  (Calls{{kRm, "data", "/volume1/data", "0", "1"}}));
    }
    {
        SCOPED_TRACE("NULL records");
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVBackupS2SWatchedShareUpdate(nullptr, newRec.get()), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVBackupS2SWatchedShareUpdate(oldRec.get(), nullptr), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVBackupS2SWatchedShareDelete(nullptr), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    }
}

TEST(S2SWatch, ToolsThatDieFailTheCallWhileExitStatusesDoNot) {
    auto oldRec = Record("data", "/volume1/data", 0);
    // The changed path leads to the remove and add tools, while autoDec below keeps the path and
    // leads to the synchronising tool, so the two records reach every tool.
    auto moved = Record("data", "/volume2/data", 0);
    auto autoDec = Record("data", "/volume1/data", DRAV_SHARE_AUTODECRYPT);
    {
        SCOPED_TRACE("exit status 3 is not looked at");
        Replicating("exit 3");
        EXPECT_EQ(DRAVBackupS2SWatchedShareUpdate(oldRec.get(), moved.get()), 0);
        // Two calls mean that the addition ran although the removal had exited with 3.
        EXPECT_EQ(testsupport::Appliance::Calls().size(), 2u);
    }
    {
        SCOPED_TRACE("killed by a signal: the call fails at the first tool");
        Replicating("kill -9 $$");
        (void)unlink(testsupport::kCallLog);
        testsupport::LogCapture log;
        EXPECT_EQ(DRAVBackupS2SWatchedShareUpdate(oldRec.get(), moved.get()), -1);
        EXPECT_EQ(testsupport::Appliance::Calls().size(), 1u) << "the add tool never ran";
        EXPECT_EQ(DRAVBackupS2SWatchedShareUpdate(oldRec.get(), autoDec.get()), -1);
        EXPECT_EQ(DRAVBackupS2SWatchedShareDelete(oldRec.get()), -1);
        // One message for each of the three failing calls. The source line is matched as any
        // number, so edits that shift it do not break the test, but the file names and the wording
        // must match.
        log.ExpectHasAll(
            {"backup_s2s_watchedshare_update.cpp:[0-9]+ Failed to remove S2S fake "
             "shares. shareName:\\[data\\]  ret:\\[-1\\]",
             "backup_s2s_watchedshare_update.cpp:[0-9]+ Sync AutoMount-changed share "
             "error. shareName:\\[data\\]  ret:\\[-1\\]",
             "backup_s2s_watchedshare_delete.cpp:[0-9]+ Failed to remove S2S fake "
             "shares. shareName:\\[data\\]  ret:\\[-1\\]"});
    }
}
