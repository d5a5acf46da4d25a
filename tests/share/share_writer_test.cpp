// The writer of smb.conf: a golden file from a fixture cache, the round trip
// back into the same records, the duplicate-free user lists, the refusal of a
// stored record that would add lines, and a writer killed at random moments.
#include <gtest/gtest.h>
#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "drav/owners.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/share_fixture.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kSmbConf = "/usr/drav/etc/smb.conf";
const std::string kGolden = PROJECT_SOURCE_DIR "/tests/share/golden/smb.conf.dump";

using Share = testsupport::ShareFields;

// Plain, suspended, locked and listed, unlocked and hidden, and one whose read
// and write lists share a user.
const Share kShares[] = {
    {"plain", "Plain files", "/volume1/plain", "", "", "", 2, 1, 0, 0x140, 32},
    {"moving", "", "/volume1/moving", "bob", "", "Alice", 1, 1, 5, 0x8, 32},
    {"vault", "Keys", "/volume1/vault", "", "@staff", "", 4, 1, 2, 0x7, 16},
    {"hidden", "", "/volume1/hidden", "", "", "", 1, 0, 0, 0x6a2, 32},
    {"team", "Team \"A\"", "/volume1/team", "", "bob,@staff", "Alice,bob", 1, 1, 0, 0, 32},
};

// What a writer left beside smb.conf.
std::vector<std::string> TempFiles() {
    std::vector<std::string> names;
    qlibc::DirPtr dir(opendir("/usr/drav/etc"));
    while (dir != nullptr) {
        const dirent *e = readdir(dir.get());
        if (e == nullptr) break;
        if (strncmp(e->d_name, "smb.conf.", 9) == 0) names.push_back(e->d_name);
    }
    return names;
}

// The cache of smb.conf's reserved sections and the fixture's shares.
drav::ShareDBPtr FixtureDb() {
    testsupport::ShareAccounts();
    WriteFile(kSmbConf,
              "[Global]\n\tworkgroup = CORP\n\n  security=user\n"
              "[old]\n\tpath=/volume1/old\n\thand added=key\n"
              "[printers]\n\tprintable = yes\n");
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    EXPECT_TRUE(db);
    if (!db) return db;
    EXPECT_EQ(0, DRAVShareDBDelete(db.get(), "old"));
    for (const Share &s : kShares) {
        DRAVSHARE t = testsupport::ShareTemplate(s);
        EXPECT_EQ(0, DRAVShareDBSet(db.get(), nullptr, &t)) << s.name;
    }
    return db;
}

TEST(ShareWriter, GoldenFileAndRoundTrip) {
    testsupport::Appliance appliance;
    drav::ShareDBPtr db = FixtureDb();
    ASSERT_TRUE(db);
    ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    const std::string written = ReadFile(kSmbConf);
    EXPECT_EQ(ReadFile(kGolden), written) << "=== GOLDEN smb.conf.dump\n" << written << "=== END";
    EXPECT_EQ(std::vector<std::string>{}, TempFiles());
    // The sync time is the new file's: the cache is current.
    DRAV_SHARE_DB *pDB = db.release();
    EXPECT_EQ(0, DRAVShareDBCheckAndRebuild(&pDB));
    db.reset(pDB);

    // Read back, the records are those stored, but for the suspension and
    // the "nobody" entries.
    ASSERT_EQ(0, DRAVShareDBRebuild());
    drav::ShareDBPtr back(DRAVShareDBOpenDefault());
    ASSERT_TRUE(back);
    DRAVSHARE *pShare = nullptr;
    for (const Share &s : kShares) {
        ASSERT_EQ(0, DRAVShareDBGet(back.get(), s.name, &pShare)) << s.name;
        Share kept = s;
        kept.status &= ~DRAV_SHARE_SUSPENDED;
        testsupport::ExpectShare(kept, pShare, s.name);
    }
    DRAVShareFree(pShare);
    // Written again from what was read, the file is the same but for the
    // suspended share's two lines.
    ASSERT_EQ(0, DRAVShareDBDump(back.get()));
    std::string expected = written;
    const std::string suspended =
        "\tforbidden=nobody,bob,nobody\n\tinvalid users=nobody,@users,nobody\n";
    size_t at = expected.find(suspended);
    ASSERT_NE(std::string::npos, at);
    expected.replace(at, suspended.size(), "\tinvalid users=nobody,bob,nobody\n");
    EXPECT_EQ(expected, ReadFile(kSmbConf));
}

TEST(ShareWriter, EmptyAndReservedOnly) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, "[printers]\n\tprintable = yes\n[home]\n\n[x]\n\tpath=/volume1/x\n");
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    ASSERT_EQ(0, DRAVShareDBDelete(db.get(), "x"));
    ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    EXPECT_EQ("[home]\n\t\n[printers]\n\tprintable = yes\n", ReadFile(kSmbConf));

    WriteFile(kSmbConf, "");
    ASSERT_EQ(0, DRAVShareDBRebuild());
    db.reset(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    EXPECT_EQ("", ReadFile(kSmbConf));
    EXPECT_EQ(-1, DRAVShareDBDump(nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

TEST(ShareWriter, StoredRecordThatWouldAddLinesIsRefused) {
    testsupport::Appliance appliance;
    drav::ShareDBPtr db = FixtureDb();
    ASSERT_TRUE(db);
    ASSERT_EQ(0, DRAVShareDBDump(db.get()));
    const std::string before = ReadFile(kSmbConf);
    // Planted past the record's checks, straight into the cache.
    DRAVSHARE t = testsupport::ShareTemplate(kShares[0]);
    drav::SharePtr share(DRAVShareAlloc(&t));
    ASSERT_TRUE(share);
    share->szComment[0] = '\n';
    void *pValue = DRAVShareDBPack(share.get());
    ASSERT_NE(nullptr, pValue);
    const int cbValue = share->cbPacked - static_cast<int>(sizeof(DRAVSHARE)) + 56;
    ASSERT_EQ(0, QLIBCBdbSet(db->pDb, "PLAIN", 6, pValue, cbValue));
    free(pValue);
    EXPECT_EQ(-1, DRAVShareDBDump(db.get()));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(before, ReadFile(kSmbConf));
    EXPECT_EQ(std::vector<std::string>{}, TempFiles());

    // The same for a reserved section's line.
    ASSERT_EQ(0, DRAVShareDBDelete(db.get(), "plain"));
    qlibc::SzListPtr lines(QLIBCSzListAlloc(512));
    for (const char *line : {"global", "workgroup = CORP", "x\r[evil]"})
        ASSERT_GE(QLIBCSzListPush(qlibc::InOut(lines), line), 0);
    ASSERT_EQ(0, QLIBCListDBSet(db->pDb, "global", lines.get()));
    EXPECT_EQ(-1, DRAVShareDBDump(db.get()));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(before, ReadFile(kSmbConf));
}

TEST(ShareWriter, RemoveSameUsers) {
    const struct {
        const char *in;
        int rc;
        std::vector<std::string> entries;
    } cases[] = {
        {"", 0, {}},
        {"a", 1, {"a"}},
        {"a,b,a", 1, {"a", "b"}},
        {",,a,,", 1, {"a"}},
        {"Bob,bob,@g,@g", 1, {"Bob", "bob", "@g"}},
    };
    for (const auto &c : cases) {
        std::string list = c.in;
        ASSERT_EQ(c.rc, RemoveSameUsers(list.data())) << c.in;
        list.resize(strlen(list.c_str()));
        std::vector<std::string> got;
        size_t from = 0;
        while (!list.empty() && from <= list.size()) {
            size_t comma = list.find(',', from);
            got.push_back(list.substr(from, comma - from));
            if (comma == std::string::npos) break;
            from = comma + 1;
        }
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.entries;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, got) << c.in;
    }
    EXPECT_EQ(-1, RemoveSameUsers(nullptr));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

// A writer killed anywhere leaves the old smb.conf or the whole new one.
TEST(ShareWriter, KilledWriterLeavesAWholeFile) {
    testsupport::Appliance appliance;
    testsupport::ShareAccounts();
    WriteFile(kSmbConf, "[global]\n\tworkgroup = CORP\n");
    drav::ShareDBPtr db(DRAVShareDBOpenDefault());
    ASSERT_TRUE(db);
    for (int i = 0; i < 400; ++i) {
        std::string name = "share" + std::to_string(i), path = "/volume1/" + name;
        DRAVSHARE t = {};
        t.szName = name.data();
        t.szPath = path.data();
        t.szReadList = const_cast<char *>("Alice,bob");
        t.fType = 1;
        ASSERT_EQ(0, DRAVShareDBSet(db.get(), nullptr, &t));
    }
    // The two files the writer alternates between.
    auto setComment = [](DRAV_SHARE_DB *pDB, const char *comment) {
        DRAVSHARE t = {};
        t.szName = const_cast<char *>("share0");
        t.szPath = const_cast<char *>("/volume1/share0");
        t.szComment = const_cast<char *>(comment);
        t.fType = 1;
        return DRAVShareDBSet(pDB, "share0", &t) == 0 && DRAVShareDBDump(pDB) == 0;
    };
    ASSERT_TRUE(setComment(db.get(), "B"));
    const std::string fileB = ReadFile(kSmbConf);
    ASSERT_TRUE(setComment(db.get(), "A"));
    const std::string fileA = ReadFile(kSmbConf);
    ASSERT_NE(fileA, fileB);
    db.reset();
    ASSERT_EQ(0, DRAVShareDBRebuild());

    std::mt19937 random(12345);
    for (int round = 0; round < 25; ++round) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            DRAV_SHARE_DB *pOwn = DRAVShareDBOpenDefault();
            for (int i = 0; pOwn != nullptr; ++i)
                if (!setComment(pOwn, i % 2 ? "A" : "B")) break;
            _exit(1);
        }
        usleep(2000 + random() % 30000);
        ASSERT_EQ(0, kill(pid, SIGKILL));
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed by itself";
        const std::string now = ReadFile(kSmbConf);
        EXPECT_TRUE(now == fileA || now == fileB) << "round " << round << ": " << now.size();
        // The file parses back into every share; the next writer starts from it.
        ASSERT_EQ(0, DRAVShareDBRebuild());
        drav::ShareDBPtr back(DRAVShareDBOpenDefault());
        ASSERT_TRUE(back);
        DRAVSHARE *pShare = nullptr;
        EXPECT_EQ(0, DRAVShareDBGet(back.get(), "share399", &pShare)) << round;
        DRAVShareFree(pShare);
    }
}

}  // namespace
