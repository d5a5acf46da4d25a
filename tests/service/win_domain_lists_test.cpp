// Domain user and group lists: the detached builder with the Samba tool
// stand-in (the own domain through the stored domain administrator, a good
// and a failing trusted domain), the SQLite database it builds and the
// caseless lookup in it, the staleness tests and the web file manager's cache.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "drav_service.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/planted.h"
#include "support/processes.h"
#include "support/wait.h"

using testsupport::Appliance;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kPrivate = "/usr/drav/etc/private";
constexpr const char *kUserDb = "/usr/drav/etc/private/.db.domain_user";

void Domains() {
    Appliance appliance;
    appliance.Defaults({{"supporttrustdomain", "yes"}});
    appliance.Info({{"runsamba", "yes"}});
    testsupport::MakeDirs(kPrivate);
    WriteFile("/usr/drav/etc/smb.conf",
              "[global]\n\tsecurity=ads\n\trealm=OWN.LOCAL\n\tworkgroup=OWN\n");
    WriteFile(std::string(kPrivate) + "/domain_list", "OWN\nGood\nBAD\n");
    WriteFile(std::string(kPrivate) + "/trust_domain_info",
              "GOOD.LOCAL=GOOD\nBAD.LOCAL=BAD\n[GOOD]\nFQDN=GOOD.LOCAL\n[BAD]\nFQDN=BAD.LOCAL\n");
    WriteFile(std::string(kPrivate) + "/kdc_ip", "10.0.0.1:88\r\n");
    appliance.StandIn("/usr/drav/bin/net",
                      "case \"$*\" in\n"
                      "getauthuser) printf 'OWN\\\\admin%%pw1\\n';;\n"
                      "'ads user -S 10.0.0.1 -U admin') cat >> /tmp/net.stdin\n"
                      "  printf 'OWN\\\\Alice\\r\\nOWN\\\\bob\\r\\n\\r\\n';;\n"
                      "'ads user -S GOOD.LOCAL -P') printf 'GOOD\\\\Carol\\r\\n';;\n"
                      "*) exit 1;;\nesac");
    testsupport::MakeDirs("/.machine-fixture");
    WriteFile("/.machine-fixture/ms-per-second", "1\n");
}

// Waits for the detached builder to finish: its pid file gone, the database there.
bool WaitForBuilder(const char *pidFile, const char *db) {
    return testsupport::WaitUntil([&] { return !Exists(pidFile) && Exists(db); });
}

std::vector<std::string> Names(const char *table) {
    sqlite3 *db = nullptr;
    std::vector<std::string> names;
    if (sqlite3_open_v2(kUserDb, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        std::string sql = std::string("SELECT Name FROM \"") + table + "\" ORDER BY Id";
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW)
                names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return names;
}

TEST(WinDomainLists, DetachedBuilderFetchesListsAndBuildsTheDatabase) {
    Domains();
    const std::string base = std::string(kPrivate) + "/domain_user";
    WriteFile(base + ".BAD", "BAD\\old\r\n");  // a failing fetch keeps it
    WriteFile(base + ".GONE", "GONE\\x\r\n");  // not listed any more
    WriteFile(base, "");
    ASSERT_EQ(0, DRAVWinDomainUGListBuild(DRAV_WIN_UG_USER, nullptr));
    ASSERT_TRUE(WaitForBuilder("/tmp/domain_user.pid", kUserDb));

    EXPECT_EQ("OWN\\Alice\r\nOWN\\bob\r\n\r\n", ReadFile(base + ".OWN"));
    EXPECT_EQ("GOOD\\Carol\r\n", ReadFile(base + ".GOOD"));
    EXPECT_EQ("BAD\\old\r\n", ReadFile(base + ".BAD"));
    EXPECT_FALSE(Exists(base + ".GONE"));
    EXPECT_FALSE(Exists(base));
    EXPECT_EQ(0,
              system("! ls /usr/drav/etc/private | grep -q -e tmp -e journal -e 'db.*\\.[0-9]'"));

    EXPECT_EQ((std::vector<std::string>{"OWN\\Alice", "OWN\\bob"}), Names("OWN"));
    EXPECT_EQ((std::vector<std::string>{"GOOD\\Carol"}), Names("Good"));  // the name as listed
    EXPECT_EQ((std::vector<std::string>{"BAD\\old"}), Names("BAD"));

    // The password went on standard input, never into an argument.
    EXPECT_EQ("pw1", ReadFile("/tmp/net.stdin"));
    EXPECT_EQ(ReadFile(testsupport::kCallLog).find("pw1"), std::string::npos);
    // Five attempts with the machine account for the failing domain (the
    // domains' children log at once, so their lines may interleave).
    const std::string calls = ReadFile(testsupport::kCallLog);
    int bad = 0;
    for (size_t at = 0; (at = calls.find("BAD.LOCAL", at)) != std::string::npos; ++at) ++bad;
    EXPECT_EQ(5, bad);

    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(kUserDb, &db, SQLITE_OPEN_READONLY, nullptr));
    struct {
        const char *name;
        int rc;
        const char *stored;
    } lookups[] = {
        {"own\\ALICE", 1, "OWN\\Alice"},
        {"OWN\\Bob", 1, "OWN\\bob"},
        {"good\\carol", 1, "GOOD\\Carol"},
        {"OWN\\carol", 0, ""},
        {"alice", 0, ""},        // no domain part: never found
        {"NONE\\alice", 0, ""},  // no such table
        {"OWN\\x' OR '1'='1", 0, ""},
    };
    for (const auto &l : lookups) {
        char stored[64] = "";
        EXPECT_EQ(l.rc, DRAVWinsDbCheckDomainUserExist(db, l.name, stored, sizeof(stored)))
            << l.name;
        EXPECT_STREQ(l.stored, stored) << l.name;
    }
    char out[4];
    EXPECT_EQ(-1, DRAVWinsDbCheckDomainUserExist(db, "OWN\\bob", out, 0));
    sqlite3_close(db);

    // A list file missing for a listed domain fails the build; the old database stays.
    unlink((base + ".GOOD").c_str());
    EXPECT_EQ(-1, DRAVWinDomainDBBuild(DRAV_WIN_UG_USER));
    EXPECT_EQ(0x0900, QLIBCErrGet());
    EXPECT_EQ((std::vector<std::string>{"GOOD\\Carol"}), Names("Good"));
    EXPECT_EQ(0, system("! ls -a /usr/drav/etc/private | grep -q -e journal -e 'db.*\\.[0-9]'"));
    // A database that cannot take its place (a folder stands at its name) fails with its code.
    WriteFile(base + ".GOOD", "GOOD\\Carol\r\n");
    ASSERT_EQ(0, unlink(kUserDb));
    testsupport::MakeDirs(std::string(kUserDb) + "/x");
    QLIBCErrSet(0);
    EXPECT_EQ(-1, DRAVWinDomainDBBuild(DRAV_WIN_UG_USER));
    EXPECT_EQ(0x2800, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVWinDomainDBBuild(2));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

// The KDC addresses are asked by their whole host: an IPv6 address bare or in
// brackets, never cut at its first ':'; blanks and ports are no part of it.
TEST(WinDomainLists, ControllersOfTheKdcListAreAskedWhole) {
    Domains();
    WriteFile(std::string(kPrivate) + "/kdc_ip",
              "2001:db8::10\r\n[2001:db8::11]:88\r\n :88\r\n 10.0.0.1:88\r\n");
    ASSERT_EQ(0, DRAVWinDomainUGListBuild(DRAV_WIN_UG_USER, nullptr));
    ASSERT_TRUE(WaitForBuilder("/tmp/domain_user.pid", kUserDb));
    std::vector<std::string> servers;
    for (const std::vector<std::string> &c : Appliance::Calls())
        if (c.size() > 4 && c[1] == "ads" && c[2] == "user" && c[3] == "-S" &&
            c[4].find("LOCAL") == std::string::npos && (servers.empty() || servers.back() != c[4]))
            servers.push_back(c[4]);
    EXPECT_EQ((std::vector<std::string>{"2001:db8::10", "2001:db8::11", "10.0.0.1"}), servers);
    EXPECT_EQ((std::vector<std::string>{"OWN\\Alice", "OWN\\bob"}), Names("OWN"));
}

TEST(WinDomainLists, ALiveBuilderBlocksAStaleOneDoesNot) {
    Domains();
    const std::string gone = std::string(kPrivate) + "/domain_user.GONE";
    WriteFile(gone, "");
    testsupport::RunningChild builder([](testsupport::ChildSteps &steps) {
        return testsupport::GroupLeaderNamed("domain_user", steps);
    });
    ASSERT_TRUE(builder.Ready());
    WriteFile("/tmp/domain_user.pid", std::to_string(builder.Pid()) + "\n");
    ASSERT_EQ(0, DRAVWinDomainUGListBuild(DRAV_WIN_UG_USER, nullptr));
    EXPECT_TRUE(Exists(gone));  // nothing was started
    WriteFile("/tmp/domain_user.pid", "999999\n");
    ASSERT_EQ(0, DRAVWinDomainUserListRefresh(0));  // no unsuffixed list: stale
    ASSERT_TRUE(WaitForBuilder("/tmp/domain_user.pid", kUserDb));
    EXPECT_FALSE(Exists(gone));
    EXPECT_EQ((std::vector<std::string>{"OWN\\Alice", "OWN\\bob"}), Names("OWN"));
}

// /tmp is every account's: a pid file that an account left at the builder's
// name names no builder, whichever process it names (the account's own, or a
// process of root's that leads its own group under the builder's name). The
// lists are built all the same, and the process named is left alone.
TEST(WinDomainLists, APlantedPidFileNamesNoBuilder) {
    struct Case {
        const char *what;
        bool namesRoots;  // the root process, else the account's own
    } cases[] = {
        {"the account's own live process", false},
        {"a group leader of root's under the builder's name", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Domains();
        (void)unlink(kUserDb);
        testsupport::RunningChild account([](testsupport::ChildSteps &steps) {
            if (!testsupport::BecomeAccount()) return 125;
            steps.Ready();
            for (;;) pause();
        });
        ASSERT_TRUE(account.Ready());
        testsupport::RunningChild leader([](testsupport::ChildSteps &steps) {
            return testsupport::GroupLeaderNamed("domain_user", steps);
        });
        ASSERT_TRUE(leader.Ready());
        const pid_t named = c.namesRoots ? leader.Pid() : account.Pid();
        testsupport::PlantFile("/tmp/domain_user.pid", std::to_string(named) + "\n");

        ASSERT_EQ(0, DRAVWinDomainUGListBuild(DRAV_WIN_UG_USER, nullptr));
        ASSERT_TRUE(WaitForBuilder("/tmp/domain_user.pid", kUserDb));
        // Root's call did its job: the tool ran and the lists were built.
        EXPECT_EQ((std::vector<std::string>{"OWN\\Alice", "OWN\\bob"}), Names("OWN"));
        // Nothing outside changed: both processes run on, unsignalled.
        EXPECT_FALSE(leader.Ended());
        EXPECT_FALSE(account.Ended());
        // The account still rules its own process.
        EXPECT_EQ(
            0, testsupport::AsAccount([&] { return kill(account.Pid(), SIGTERM) == 0 ? 0 : 1; }));
        EXPECT_EQ(account.Wait(), 128 + SIGTERM);
    }
}

TEST(WinDomainLists, DomainNamesThatCannotNameAFileAreSkipped) {
    Domains();
    WriteFile(std::string(kPrivate) + "/domain_list", "OWN\n../../etc\nGood\n");
    WriteFile(std::string(kPrivate) + "/domain_user.OWN", "OWN\\a\r\n");
    WriteFile(std::string(kPrivate) + "/domain_user.GOOD", "x\r\n\r\n");
    ASSERT_EQ(0, DRAVWinDomainDBBuild(DRAV_WIN_UG_USER));
    EXPECT_EQ((std::vector<std::string>{"OWN\\a"}), Names("OWN"));
    EXPECT_EQ((std::vector<std::string>{"x"}), Names("Good"));  // the empty name is not stored
}

TEST(WinDomainLists, StalenessOfListsAndOfTheExpiryRecord) {
    Appliance appliance;
    const long long now = 1700000000;
    testsupport::MakeDirs("/.machine-fixture");
    WriteFile("/.machine-fixture/now", std::to_string(now));
    WriteFile("/tmp/list", "");
    for (auto [age, stale] : {std::pair{300, 0}, {301, 1}, {0, 0}, {-5, 1}}) {
        struct utimbuf t = {static_cast<time_t>(now - age), static_cast<time_t>(now - age)};
        ASSERT_EQ(0, utime("/tmp/list", &t));
        EXPECT_EQ(stale, DRAVWinDomainListIsStale("/tmp/list")) << age;
    }
    EXPECT_EQ(1, DRAVWinDomainListIsStale("/tmp/none"));

    QLIBBDB *db = QLIBCBdbOpen("/tmp/expire.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(nullptr, db);
    EXPECT_EQ(1, DRAVWinsBdbIsNeedToRebuild(db));  // no record
    for (auto [age, rebuild] : {std::pair{300, 0}, {301, 1}, {-1, 1}}) {
        int32_t stored = static_cast<int32_t>(now - age);
        ASSERT_EQ(0, QLIBCBdbSet(db, "#DRAV@EXPIRE@TIME", 17, &stored, sizeof(stored)));
        EXPECT_EQ(rebuild, DRAVWinsBdbIsNeedToRebuild(db)) << age;
    }
    char *value = nullptr;
    ASSERT_EQ(0, DRAVWinsBdbExpireTimeGet(db, &value));
    QLIBCBdbFree(value);
    QLIBCBdbClose(db);
    EXPECT_EQ(0, DRAVWinsBdbIsNeedToRebuild(nullptr));
}

TEST(WinDomainLists, NavixCacheLosesDomainShareFilesByTheirWholeName) {
    Appliance appliance;
    EXPECT_EQ(-1, DRAVWinNavixCacheClear());
    const std::string longName = std::string(60, 'u') + ".navix.domain.validshare";
    const std::string cut = ("/tmp/navix/" + longName).substr(0, 63);
    testsupport::MakeDirs("/tmp/navix");
    WriteFile("/tmp/navix/" + longName, "");
    WriteFile(cut, "");
    WriteFile("/tmp/navix/a.navix.domain.validshare", "");
    WriteFile("/tmp/navix/navix.local.validshare", "");
    ASSERT_EQ(0, DRAVWinNavixCacheClear());
    EXPECT_FALSE(Exists("/tmp/navix/" + longName));
    EXPECT_FALSE(Exists("/tmp/navix/a.navix.domain.validshare"));
    EXPECT_TRUE(Exists(cut));
    EXPECT_TRUE(Exists("/tmp/navix/navix.local.validshare"));
}

// The cache lies in /tmp: a folder that an account made there, or a link it
// put at the name, is not the cache, and nothing is removed through it.
TEST(WinDomainLists, NavixCacheOnlyInRootsOwnFolder) {
    Appliance appliance;
    const struct {
        const char *what;
        std::function<int()> plant;
        const char *left;  // the account's entry that stays, if any
    } rows[] = {
        {"a link", [] { return symlink("/etc/outside", "/tmp/navix"); }, nullptr},
        {"a folder of the account's",
         [] {
             return mkdir("/tmp/navix", 0777) == 0 && chmod("/tmp/navix", 0777) == 0
                        ? symlink("/etc/outside/a.navix.domain.validshare",
                                  "/tmp/navix/b.navix.domain.validshare")
                        : 1;
         },
         "/tmp/navix/b.navix.domain.validshare"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        std::filesystem::remove_all("/tmp/navix");
        // Each row's own file outside, so that no row leans on an earlier one.
        testsupport::MakeDirs("/etc/outside");
        WriteFile("/etc/outside/a.navix.domain.validshare", "root's\n", 0600);
        ASSERT_EQ(testsupport::AsAccount(row.plant), 0);
        EXPECT_EQ(-1, DRAVWinNavixCacheClear());
        EXPECT_EQ(testsupport::ListTree("/etc/outside"),
                  std::vector<std::string>{"a.navix.domain.validshare"});
        if (row.left != nullptr) {
            EXPECT_TRUE(Exists(row.left)) << "not the cache: left alone";
        }
    }
}

}  // namespace
