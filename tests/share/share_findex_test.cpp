// A share's file-index database made with the distribution's sqlite3 (bound
// at the appliance's path) from a schema of the test's own, the share queued
// for the indexer and the daemon told; removed with its queue; refused for
// external disks; a share path that a shell would run stays a path.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <filesystem>
#include <random>
#include <vector>
#include <string>

#include "core/cxx/child.h"
#include "drav_share.h"
#include "support/appliance.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/kill_moments.h"
#include "support/fork_child.h"
#include "support/planted.h"
#include "support/share_fixture.h"

using testsupport::Exists;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kDb = "/volume1/@eaDir/data/DRAV@.fileindexdb";
constexpr const char *kQueue = "/volume1/@eaDir/data/DRAV@file_index_queue";
constexpr const char *kSqlite = "/usr/drav/bin/sqlite3";
// A path that a shell line in double quotes would turn into commands.
constexpr const char *kHostile = "/volume1/x\"$(touch /pwned)`touch /pwned2`";

bool Fixture() {
    testsupport::Appliance()
        .Defaults({{"supportfileindex", "yes"}})
        .StandIn("/usr/drav/bin/dravacltool");  // the side-file directory's ACL
    testsupport::ShareAccounts();
    MakeDirs("/.machine-fixture");
    WriteFile("/.machine-fixture/ms-per-second", "1\n");
    for (const char *dir : {"/volume1/data", "/volumeUSB1/usbshare1", "/var/spool", "/var/run",
                            "/usr/drav/bin", "/usr/drav/etc.defaults"})
        MakeDirs(dir);
    MakeDirs(kHostile);
    WriteFile("/usr/drav/etc.defaults/fileindex.sql",
              "CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT);\n"
              "CREATE TABLE dirs(id INTEGER PRIMARY KEY, path TEXT);\n");
    WriteFile("/usr/drav/etc/smb.conf",
              std::string("[global]\n\tworkgroup=CORP\n"
                          "[data]\n\tpath=/volume1/data\n\tfileindex=yes\n"
                          "[usb]\n\tpath=/volumeUSB1/usbshare1\n\tfileindex=yes\n"
                          "[odd]\n\tpath=") +
                  kHostile + "\n\tfileindex=yes\n");
    WriteFile(kSqlite, "", 0755);
    return mount("/usr/bin/sqlite3", kSqlite, nullptr, MS_BIND, nullptr) == 0;
}

// What sqlite3 answers to one statement on the database.
std::string Sql(const std::string &db, const char *statement) {
    const char *argv[] = {kSqlite, db.c_str(), statement, nullptr};
    std::string out;
    int status = 0;
    EXPECT_TRUE(
        qlibc::proc::CaptureOutput(kSqlite, const_cast<char *const *>(argv), &out, &status));
    return out;
}

// A daemon at the file-index socket in a child (none when the socket cannot
// be bound): the request it got goes to the file, its answer is 0.
std::unique_ptr<testsupport::RunningChild> Daemon(const char *szGot) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/tmp/fileindexd.sck");
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        listen(fd, 1) != 0)
        return nullptr;
    auto daemon = std::make_unique<testsupport::RunningChild>([fd, szGot] {
        int c = accept(fd, nullptr, nullptr);
        std::string got(500, '\0');
        size_t n = 0;
        while (c >= 0 && n < got.size()) {
            ssize_t r = read(c, got.data() + n, got.size() - n);
            if (r <= 0) break;
            n += static_cast<size_t>(r);
        }
        WriteFile(szGot, got.substr(0, n));
        const int answer = 0;
        (void)!write(c, &answer, sizeof(answer));
        return 0;
    });
    close(fd);
    return daemon;
}

}  // namespace

TEST(ShareFileIndex, MadeFreshQueuedToldAndRemoved) {
    if (!Fixture()) GTEST_SKIP() << "cannot bind sqlite3 into the sandbox";
    const auto daemon = Daemon("/tmp/daemon.got");
    ASSERT_TRUE(daemon);
    // Its directory is made on the way.
    ASSERT_FALSE(Exists("/volume1/@eaDir"));
    ASSERT_EQ(DRAVShareFIndexSet(1, "data"), 0);
    EXPECT_EQ(daemon->Wait(), 0);
    std::string want(500, '\0');  // operation 0, then the name
    memcpy(&want[4], "data", 4);
    EXPECT_EQ(ReadFile("/tmp/daemon.got"), want);
    EXPECT_EQ(Sql(kDb, ".tables"), "dirs   files\n");
    EXPECT_EQ(ReadFile(kQueue), "R:\n");
    struct stat st = {};
    ASSERT_EQ(stat(kDb, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);

    // Made again: a new database, the row of the old one gone.
    Sql(kDb, "INSERT INTO files(path) VALUES('a.txt');");
    ASSERT_EQ(Sql(kDb, "SELECT count(*) FROM files;"), "1\n");
    ASSERT_EQ(DRAVShareFIndexSet(1, "data"), 0) << "no daemon listening changes nothing";
    EXPECT_EQ(Sql(kDb, "SELECT count(*) FROM files;"), "0\n");
    EXPECT_EQ(Sql(kDb, ".tables"), "dirs   files\n");
    EXPECT_EQ(ReadFile(kQueue), "R:\n") << "queued once";

    // Removed with the journal, the queue and its companion.
    WriteFile(std::string(kDb) + "-journal", "j");
    WriteFile(std::string(kQueue) + ".tmp", "t");
    ASSERT_EQ(DRAVShareFIndexSet(2, "data"), 0);
    for (const std::string &f : {std::string(kDb), std::string(kDb) + "-journal",
                                 std::string(kQueue), std::string(kQueue) + ".tmp"})
        EXPECT_FALSE(Exists(f)) << f;
    EXPECT_EQ(DRAVShareFIndexSet(2, "data"), 0) << "nothing left to remove";
}

TEST(ShareFileIndex, RefusalsAndAHostilePath) {
    if (!Fixture()) GTEST_SKIP() << "cannot bind sqlite3 into the sandbox";
    // A share on a USB disk: refused, nothing made.
    EXPECT_EQ(DRAVShareFIndexSet(1, "usb"), -1);
    EXPECT_FALSE(Exists("/volumeUSB1/@eaDir"));
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVShareFIndexSet(1, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(DRAVShareFIndexSet(1, "nosuch"), -1);

    // The path reaches sqlite3 as one word: nothing runs, the database is there.
    ASSERT_EQ(DRAVShareFIndexSet(1, "odd"), 0);
    EXPECT_FALSE(Exists("/pwned"));
    EXPECT_FALSE(Exists("/pwned2"));
    char db[4096] = "";
    ASSERT_GT(DRAVShareFIndexDBPathGet("odd", db, sizeof(db)), 0);
    EXPECT_NE(std::string(db).find("$(touch "), std::string::npos);
    EXPECT_EQ(Sql(db, ".tables"), "dirs   files\n");
    ASSERT_EQ(DRAVShareFIndexSet(2, "odd"), 0);
    EXPECT_FALSE(Exists(db));
}

TEST(ShareFileIndex, NoneOnAModelWithoutIt) {
    if (!Fixture()) GTEST_SKIP() << "cannot bind sqlite3 into the sandbox";
    testsupport::Appliance().Defaults({{"supportfileindex", "no"}});
    EXPECT_EQ(DRAVShareFIndexSet(1, "data"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0xD100);
    EXPECT_FALSE(Exists(kDb));
}

namespace {

// The files a planted link could lead root to, outside every volume, each
// root's own 0600 with bytes of its own.
const char *const kOutside[] = {"/outside/DRAV@.fileindexdb", "/outside/DRAV@.fileindexdb-journal",
                                "/outside/DRAV@file_index_queue",
                                "/outside/DRAV@file_index_queue.tmp", "/outside/target"};

void LayOutside() {
    for (const char *f : kOutside) WriteFile(f, "keep\n", 0600);
}

void ExpectOutsideUntouched(const char *szWhen) {
    EXPECT_EQ(testsupport::DirNames("/outside").size(), std::size(kOutside)) << szWhen;
    for (const char *f : kOutside) {
        struct stat st = {};
        ASSERT_EQ(lstat(f, &st), 0) << szWhen << ": " << f;
        EXPECT_EQ(st.st_mode, S_IFREG | 0600) << szWhen << ": " << f;
        EXPECT_TRUE(ReadFile(f) == "keep\n") << szWhen << ": " << f << " was written";
    }
}

}  // namespace

// The side-file folder is mode 0777: a link planted for the share's folder in
// it, or at the database's, journal's or queue's place, leads nothing of the
// index's making, mode or removal outside the volume.
TEST(ShareFileIndex, NeverMadeOrRemovedThroughALink) {
    if (!Fixture()) GTEST_SKIP() << "cannot bind sqlite3 into the sandbox";
    LayOutside();
    MakeDirs("/volume1/@eaDir");
    ASSERT_EQ(symlink("/outside", "/volume1/@eaDir/data"), 0);
    ASSERT_EQ(DRAVShareFIndexSet(2, "data"), 0);
    ExpectOutsideUntouched("removed through the folder's link");

    ASSERT_EQ(DRAVShareFIndexSet(1, "data"), 0);
    ExpectOutsideUntouched("made through the folder's link");
    struct stat st = {};
    ASSERT_EQ(lstat("/volume1/@eaDir/data", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "a real folder in the link's place";
    EXPECT_EQ(Sql(kDb, ".tables"), "dirs   files\n");

    // Links at the files' own places: replaced, never written through.
    for (const char *name : {"DRAV@.fileindexdb", "DRAV@.fileindexdb-journal",
                             "DRAV@file_index_queue", "DRAV@.fileindexdb.new"}) {
        const std::string at = std::string("/volume1/@eaDir/data/") + name;
        (void)unlink(at.c_str());
        ASSERT_EQ(symlink("/outside/target", at.c_str()), 0) << at;
    }
    ASSERT_EQ(DRAVShareFIndexSet(1, "data"), 0);
    ExpectOutsideUntouched("made over links");
    ASSERT_EQ(lstat(kDb, &st), 0);
    EXPECT_EQ(st.st_mode, S_IFREG | 0777);
    EXPECT_EQ(Sql(kDb, ".tables"), "dirs   files\n");
    ASSERT_EQ(lstat(kQueue, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(ReadFile(kQueue), "R:\n");

    for (const char *name : {"DRAV@.fileindexdb", "DRAV@file_index_queue.tmp"}) {
        const std::string at = std::string("/volume1/@eaDir/data/") + name;
        (void)unlink(at.c_str());
        ASSERT_EQ(symlink("/outside", at.c_str()), 0) << at;
    }
    ASSERT_EQ(DRAVShareFIndexSet(2, "data"), 0);
    ExpectOutsideUntouched("removed over links");
    EXPECT_FALSE(Exists(kDb));
    EXPECT_FALSE(Exists(std::string(kQueue) + ".tmp"));
}

// The build's folder in /tmp is made fresh and root's alone, through root's
// way to /tmp: what an account planted there under the folder's prefix (its
// own folder with a link inside, a link, a file) leads no part of the build
// elsewhere, and stays the account's.
TEST(ShareFileIndex, TheBuildFolderInTmpIsRootsWhateverAnAccountPlantedThere) {
    if (!Fixture()) GTEST_SKIP() << "cannot bind sqlite3 into the sandbox";
    LayOutside();
    const testsupport::Victim victim;
    const std::vector<std::pair<std::string, testsupport::Plant>> plants = {
        {"/tmp/fileindexdb.planted", testsupport::Plant::kDir},
        {"/tmp/fileindexdb.aBcDeF", testsupport::Plant::kLink},
        {"/tmp/fileindexdb.aBcDeFxyz", testsupport::Plant::kFile},
    };
    for (const auto &[at, plant] : plants) testsupport::PlantAt(plant, at, victim.Path());
    ASSERT_EQ(DRAVShareFIndexSet(1, "data"), 0);
    EXPECT_EQ(Sql(kDb, ".tables"), "dirs   files\n");
    victim.ExpectKept();
    ExpectOutsideUntouched("built beside the plants");
    for (const auto &[at, plant] : plants) {
        struct stat st = {};
        ASSERT_EQ(lstat(at.c_str(), &st), 0) << at;
        EXPECT_EQ(st.st_uid, testsupport::kAccount) << at << " is still the account's";
    }
    // Nothing of the build's is left in /tmp.
    for (const std::string &name : testsupport::DirNames("/tmp")) {
        if (!name.starts_with("fileindexdb.")) continue;
        EXPECT_TRUE(std::any_of(plants.begin(), plants.end(), [&](const auto &p) {
            return p.first == "/tmp/" + name;
        })) << name;
    }
}

// A build killed at random moments over its whole span (sqlite3 with it)
// leaves the old database or the new one, never none; the folder it built in
// is gone after the next build.
TEST(ShareFileIndex, ABuildKilledAtAnyMomentLeavesADatabase) {
    if (!Fixture()) GTEST_SKIP() << "cannot bind sqlite3 into the sandbox";
    ASSERT_EQ(DRAVShareFIndexSet(1, "data"), 0);
    auto buildFolders = [] {
        std::vector<std::string> names;
        for (const auto &e : std::filesystem::directory_iterator("/tmp"))
            if (e.path().filename().string().starts_with("fileindexdb.")) names.push_back(e.path());
        return names;
    };
    std::mt19937 rng(6608);
    testsupport::KillAtRandomMoments(
        {{.rounds = 30, .fromWholeRun = true}}, rng,
        {.prepare =
             [] {
                 // The old database holds a row; a new one none.
                 if (Sql(kDb, "SELECT count(*) FROM files;") != "1\n")
                     Sql(kDb, "INSERT INTO files(path) VALUES('old');");
             },
         .start =
             [] {
                 return testsupport::StartChild(
                     [] { return DRAVShareFIndexSet(1, "data") == 0 ? 0 : 1; }, true);
             },
         .group = true,
         .afterKill =
             [&](const testsupport::KilledRound &) {
                 EXPECT_TRUE(Exists(kDb)) << "no database";
                 EXPECT_EQ(Sql(kDb, ".tables"), "dirs   files\n");
                 const std::string rows = Sql(kDb, "SELECT count(*) FROM files;");
                 EXPECT_TRUE(rows == "1\n" || rows == "0\n") << rows;
                 return !::testing::Test::HasFailure();
             }});
    ASSERT_EQ(DRAVShareFIndexSet(1, "data"), 0);
    EXPECT_EQ(buildFolders(), std::vector<std::string>{});
}
