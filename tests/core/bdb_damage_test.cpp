// Record-database files that a crash, a power cut or another user left behind:
// they fail with a code or answer cleanly, and never take the caller down.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/cxx/caches.h"
#include "support/bdb_records.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"

using testsupport::BdbGet;
using testsupport::BdbSet;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr int kRecords = 600;

std::string K(int i) {
    std::string k = "user" + std::to_string(i);
    return std::string(k.c_str(), k.size() + 1);
}

std::string V(int i) {
    return "uid=" + std::to_string(i) + ";" + std::string(90, 'v');
}

// A good database of several pages, as a builder leaves it.
std::string MakeGood(const std::string &path) {
    unlink(path.c_str());
    QLIBBDB *db = QLIBCBdbOpen(path.c_str(), O_RDWR | O_CREAT, 0);
    EXPECT_NE(db, nullptr);
    for (int i = 0; i < kRecords; i++) EXPECT_EQ(BdbSet(db, K(i), V(i)), 0);
    EXPECT_EQ(QLIBCBdbConfSyncTimeSet(db, 100), 0);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
    return ReadFile(path);
}

std::string Random(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string out(n, '\0');
    for (char &c : out) c = static_cast<char>(rng());
    return out;
}

// Opens, reads by key and walks the whole file in a child with a time limit.
// The child's status: 0 when every step failed with a code or answered cleanly.
int OpenReadWalk(const std::string &path, int flags) {
    return testsupport::InChild([&] {
        alarm(60);
        QLIBCErrSet(0);
        QLIBBDB *db = QLIBCBdbOpen(path.c_str(), flags, 0);
        if (db == nullptr) return QLIBCErrGet() != 0 ? 0 : 1;
        std::string value;
        for (int i = 0; i < kRecords; i += 37) {
            QLIBCErrSet(0);
            if (!BdbGet(db, K(i), &value) && QLIBCErrGet() == 0) return 2;
        }
        void *key = nullptr, *data = nullptr;
        int cbKey = 0, cbData = 0;
        int steps = 0;
        (void)QLIBCBdbCursorSetType(db, QLIBBDB_CURSOR_FIRST);
        while (QLIBCBdbCursorGet(db, 0, &key, &cbKey, &data, &cbData) == 0) {
            (void)QLIBCBdbCursorSetType(db, QLIBBDB_CURSOR_NEXT);
            if (++steps > 10 * kRecords) return 3;  // a walk that goes round
        }
        QLIBCBdbFree(key);
        QLIBCBdbFree(data);
        (void)QLIBCBdbClose(db);
        return 0;
    });
}

class BdbDamage : public ::testing::Test {
  protected:
    void SetUp() override {
        qlibc::bdb::CheckedFilesReset();
        good_ = MakeGood("/tmp/good.db");
        pageSize_ = testsupport::Word(good_, 20);
        ASSERT_GE(pageSize_, 512u);
        ASSERT_GE(good_.size() / pageSize_, 4u);
    }
    std::string good_;
    uint32_t pageSize_ = 0;
};

TEST_F(BdbDamage, EveryDamagedFileFailsOrAnswersCleanly) {
    struct Row {
        std::string what;
        std::string bytes;
    };
    std::vector<Row> rows;
    for (size_t at : {size_t{0}, size_t{10}, size_t{100}, size_t{pageSize_ / 2}, size_t{pageSize_},
                      size_t{pageSize_ + 100}, good_.size() / 2, good_.size() - 1})
        rows.push_back({"cut at " + std::to_string(at), good_.substr(0, at)});
    std::string zeroMeta = good_;
    std::fill_n(zeroMeta.begin(), pageSize_, '\0');
    rows.push_back({"meta page zeroed", zeroMeta});
    std::string noPageSize = good_;
    testsupport::PutWord(&noPageSize, 20, 0);
    rows.push_back({"page size 0", noPageSize});
    std::string oddPageSize = good_;
    testsupport::PutWord(&oddPageSize, 20, 3);
    rows.push_back({"page size 3", oddPageSize});
    // The links of every page after the meta page point at the page itself.
    std::string selfLinks = good_;
    for (size_t page = 1; page < good_.size() / pageSize_; ++page) {
        size_t at = page * pageSize_;
        testsupport::PutWord(&selfLinks, at + 12, static_cast<uint32_t>(page));
        testsupport::PutWord(&selfLinks, at + 16, static_cast<uint32_t>(page));
    }
    rows.push_back({"links to themselves", selfLinks});
    std::string badRoot = good_;
    testsupport::PutWord(&badRoot, 88, 0x7fffffff);  // the root page number, far past the end
    rows.push_back({"root page past the end", badRoot});
    std::string magicThenNoise = Random(good_.size(), 1);
    memcpy(magicThenNoise.data(), good_.data(), 28);  // magic, version, page size
    rows.push_back({"valid magic, random behind it", magicThenNoise});
    rows.push_back({"good meta page, random pages",
                    good_.substr(0, pageSize_) + Random(good_.size() - pageSize_, 2)});
    // Bytes changed here and there, as a torn write leaves them.
    for (unsigned seed = 3; seed < 11; ++seed) {
        std::string torn = good_;
        std::mt19937 rng(seed);
        for (int i = 0; i < 16; ++i) torn[rng() % torn.size()] = static_cast<char>(rng());
        rows.push_back({"torn, seed " + std::to_string(seed), torn});
    }
    // Files that the fuzzer found, kept next to its target.
    std::filesystem::path found = std::string(PROJECT_SOURCE_DIR) + "/tests/fuzz/bdb_found";
    if (std::filesystem::is_directory(found))
        for (const auto &e : std::filesystem::directory_iterator(found))
            rows.push_back({e.path().filename().string(), ReadFile(e.path().string())});

    for (const Row &row : rows) {
        for (int flags : {O_RDWR, O_RDWR | O_CREAT}) {
            WriteFile("/tmp/bad.db", row.bytes, 0644);
            qlibc::bdb::CheckedFilesReset();
            EXPECT_EQ(OpenReadWalk("/tmp/bad.db", flags), 0) << row.what << " flags " << flags;
        }
    }
}

TEST_F(BdbDamage, ADamagedFileIsRefusedAndACacheRebuilds) {
    testsupport::LogCapture log;
    std::string damaged = good_;
    testsupport::PutWord(&damaged, 20, 0);
    WriteFile("/tmp/share.db", damaged, 0644);
    // A reader gets the code of a file that cannot be opened; the file stays.
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCBdbOpen("/tmp/share.db", O_RDWR, 0), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    EXPECT_TRUE(log.Has(".*bdb_open\\.cpp:[0-9]+ \\[/tmp/share\\.db\\] damaged, refused\\."));
    EXPECT_EQ(ReadFile("/tmp/share.db"), damaged);

    // The builder opens with create: an empty file, which asks to be rebuilt.
    QLIBBDB *db = QLIBCBdbOpen("/tmp/share.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(log.Has(".*\\[/tmp/share\\.db\\] damaged, removed for a rebuild\\."));
    EXPECT_EQ(QLIBCBdbIsNeedToRebuild(db, 100), -1);
    for (int i = 0; i < kRecords; i++) ASSERT_EQ(BdbSet(db, K(i), V(i)), 0);
    ASSERT_EQ(QLIBCBdbConfSyncTimeSet(db, 100), 0);
    ASSERT_EQ(QLIBCBdbClose(db), 0);

    db = QLIBCBdbOpen("/tmp/share.db", O_RDWR, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QLIBCBdbIsNeedToRebuild(db, 100), 0);
    std::string value;
    ASSERT_TRUE(BdbGet(db, K(kRecords - 1), &value));
    EXPECT_EQ(value, V(kRecords - 1));
    EXPECT_EQ(QLIBCBdbClose(db), 0);
}

TEST_F(BdbDamage, AnUnchangedFileIsCheckedOnce) {
    unsigned long before = qlibc::bdb::VerifierRuns();
    QLIBBDB *db = QLIBCBdbOpen("/tmp/good.db", O_RDWR, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
    EXPECT_EQ(qlibc::bdb::VerifierRuns(), before + 1);
    for (int i = 0; i < 3; ++i) {
        db = QLIBCBdbOpen("/tmp/good.db", O_RDWR, 0);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(QLIBCBdbClose(db), 0);
    }
    EXPECT_EQ(qlibc::bdb::VerifierRuns(), before + 1);  // no child for an unchanged file

    // A rebuilder moves a new file over it: that one is checked again.
    MakeGood("/tmp/next.db");
    ASSERT_EQ(rename("/tmp/next.db", "/tmp/good.db"), 0);
    db = QLIBCBdbOpen("/tmp/good.db", O_RDWR, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
    EXPECT_EQ(qlibc::bdb::VerifierRuns(), before + 2);
    // So is one whose size or time changed in place.
    struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "/tmp/good.db", times, 0), 0);
    db = QLIBCBdbOpen("/tmp/good.db", O_RDWR, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
    EXPECT_EQ(qlibc::bdb::VerifierRuns(), before + 3);
}

TEST_F(BdbDamage, RootReadsNoFileOfAnotherUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    testsupport::LogCapture log;
    ASSERT_EQ(rename("/tmp/good.db", "/tmp/user.db"), 0);
    ASSERT_EQ(chown("/tmp/user.db", 65534, 65534), 0);
    ASSERT_EQ(symlink("/tmp/user.db", "/tmp/link.db"), 0);
    unsigned long runs = qlibc::bdb::VerifierRuns();
    for (const char *path : {"/tmp/user.db", "/tmp/link.db"}) {
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCBdbOpen(path, O_RDWR, 0), nullptr) << path;
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN) << path;
    }
    EXPECT_EQ(qlibc::bdb::VerifierRuns(), runs);  // refused before the engine reads a byte
    EXPECT_EQ(ReadFile("/tmp/user.db"), good_);

    // At a cache path the planted file makes way for root's own rebuild.
    QLIBBDB *db = QLIBCBdbOpen("/tmp/user.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    std::string value;
    EXPECT_FALSE(BdbGet(db, K(1), &value));
    EXPECT_EQ(QLIBCBdbClose(db), 0);
    struct stat st;
    ASSERT_EQ(stat("/tmp/user.db", &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    // The link itself goes, not what it points at.
    db = QLIBCBdbOpen("/tmp/link.db", O_RDWR | O_CREAT, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(QLIBCBdbClose(db), 0);
    ASSERT_EQ(lstat("/tmp/link.db", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

}  // namespace
