// Fixed names of root's in /tmp against what accounts do there rather than
// what they link: a folder of one account's that holds another's private
// folder, a program of the account's running from the name, an account
// planting again and again while root's entry is missing, a file system the
// account serves itself. Root's call does its job each time, and what the
// accounts keep stays theirs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <linux/magic.h>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "support/account_fuse.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "support/wait.h"

using testsupport::AsAccount;
using testsupport::kAccount;
using testsupport::kOtherAccount;
using testsupport::ReadFile;

namespace {

constexpr const char *kFixedFile = "/tmp/fixed.file";
constexpr const char *kFixedDir = "/tmp/fixed.dir";
const qlibc::dirs::Make kTakeBack{.mode = 0755, .replacePlanted = true};

// One of root's calls at a fixed name, as its callers make it.
struct RootCall {
    const char *what;
    const char *path;
    std::function<qlibc::Fd()> open;
    bool dir = false;
    nlink_t links = 1;  // of a file: two for one with its record
};

std::vector<RootCall> FileCalls() {
    return {
        {.what = "a file written anew (a pid file)",
         .path = kFixedFile,
         .open =
             [] {
                 return qlibc::dirs::OpenRootFile(kFixedFile, O_WRONLY | O_CREAT | O_TRUNC,
                                                  {.mode = 0644});
             }},
        {.what = "a file kept and written (the progress file)",
         .path = kFixedFile,
         .open = [] { return qlibc::dirs::OpenRootFile(kFixedFile, O_RDWR | O_CREAT); }},
        {.what = "a file appended to (a child's output)",
         .path = kFixedFile,
         .open =
             [] { return qlibc::dirs::OpenRootFile(kFixedFile, O_WRONLY | O_CREAT | O_APPEND); }},
        {.what = "a marker with its record",
         .path = kFixedFile,
         .open =
             [] {
                 return qlibc::dirs::OpenRootFile(kFixedFile, O_WRONLY | O_CREAT,
                                                  {.mode = 0644, .recorded = true});
             },
         .links = 2},
    };
}

std::vector<RootCall> AllCalls() {
    std::vector<RootCall> calls = FileCalls();
    calls.push_back({.what = "a folder (the lock folder)",
                     .path = kFixedDir,
                     .open = [] { return qlibc::dirs::OpenRootDir(kFixedDir, &kTakeBack); },
                     .dir = true});
    return calls;
}

// What root's call left at the name: its own file or folder, which no one
// else can write.
void ExpectRootsEntry(const RootCall &call) {
    struct stat st;
    ASSERT_EQ(lstat(call.path, &st), 0) << call.path;
    EXPECT_EQ(S_ISDIR(st.st_mode), call.dir) << call.path;
    EXPECT_TRUE(call.dir || S_ISREG(st.st_mode)) << call.path;
    EXPECT_EQ(st.st_uid, 0u) << call.path;
    EXPECT_EQ(st.st_mode & 022, 0u) << call.path;
    if (!call.dir) {
        EXPECT_EQ(st.st_nlink, call.links) << call.path;
    }
}

// The entries of /tmp left beside the fixed name: ".NAME.planted.*".
std::vector<std::string> LeftBeside(const std::string &path) {
    const std::string prefix = "." + std::filesystem::path(path).filename().string() + ".planted.";
    std::vector<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator("/tmp"))
        if (e.path().filename().string().rfind(prefix, 0) == 0) left.push_back(e.path());
    return left;
}

// The name, what was left beside it and root's records cleared, for the next row.
void ClearName(const std::string &path) {
    std::filesystem::remove_all(path);
    for (const std::string &left : LeftBeside(path)) std::filesystem::remove_all(left);
    std::filesystem::remove_all("/tmp/.made-by-root");
}

}  // namespace

TEST(RootPathTakeBack, AFolderPlantedThereIsLeftWholeToItsOwners) {
    for (const RootCall &call : AllCalls()) {
        SCOPED_TRACE(call.what);
        ClearName(call.path);
        const std::string path = call.path;
        // One account's folder at the name, the other's private folder inside.
        ASSERT_EQ(AsAccount([&] {
                      return mkdir(path.c_str(), 0777) == 0 && chmod(path.c_str(), 0777) == 0 ? 0
                                                                                              : 1;
                  }),
                  0);
        ASSERT_EQ(AsAccount(
                      [&] {
                          const std::string own = path + "/private";
                          if (mkdir(own.c_str(), 0700) != 0) return 1;
                          const int fd = open((own + "/kept").c_str(), O_WRONLY | O_CREAT, 0600);
                          const bool wrote = fd >= 0 && write(fd, "theirs\n", 7) == 7;
                          return fd >= 0 && close(fd) == 0 && wrote ? 0 : 1;
                      },
                      kOtherAccount),
                  0);
        testsupport::LogCapture log;
        const qlibc::Fd fd(call.open());
        ASSERT_TRUE(fd.Ok()) << strerror(errno);
        ExpectRootsEntry(call);
        // The planter's folder is beside the name, whole, and the other
        // account still reaches and changes what it keeps there.
        const std::vector<std::string> left = LeftBeside(path);
        ASSERT_EQ(left.size(), 1u) << testing::PrintToString(left);
        struct stat st;
        ASSERT_EQ(lstat(left[0].c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, kAccount);
        EXPECT_EQ(st.st_mode & 07777, 0777u);
        EXPECT_EQ(AsAccount(
                      [&] {
                          const std::string own = left[0] + "/private";
                          const int fd = open((own + "/more").c_str(), O_WRONLY | O_CREAT, 0600);
                          return fd >= 0 && close(fd) == 0 && ReadFile(own + "/kept") == "theirs\n"
                                     ? 0
                                     : 1;
                      },
                      kOtherAccount),
                  0);
        EXPECT_TRUE(log.Has(".*took back " + path + ": a directory of uid 65534.* left whole at " +
                            left[0]))
            << testing::PrintToString(log.Texts());
    }
}

TEST(RootPathTakeBack, AProgramRunningFromTheNameIsAPlant) {
    for (const RootCall &call : FileCalls()) {
        SCOPED_TRACE(call.what);
        ClearName(call.path);
        const auto program = testsupport::RunPlantedProgram(call.path);
        ASSERT_NE(program, nullptr);
        const qlibc::Fd fd(call.open());
        ASSERT_TRUE(fd.Ok()) << strerror(errno);
        ExpectRootsEntry(call);
        ASSERT_EQ(write(fd.Get(), "root's\n", 7), 7);
        EXPECT_EQ(ReadFile(call.path), "root's\n");
        // The account's program runs on; only the name of its file is gone.
        EXPECT_FALSE(program->Ended());
        EXPECT_EQ(LeftBeside(call.path), std::vector<std::string>{});
    }
}

TEST(RootPathTakeBack, AnAccountPlantingAgainNeverFailsTheCall) {
    constexpr int kCalls = 200;
    constexpr double kSeconds = 120;
    const testsupport::Victim victim;
    const RootCall calls[] = {FileCalls()[0], AllCalls().back()};
    for (const RootCall &call : calls) {
        SCOPED_TRACE(call.what);
        ClearName(call.path);
        // The planter's count, shared with the test.
        auto *planted = static_cast<std::atomic<long> *>(mmap(nullptr, sizeof(std::atomic<long>),
                                                              PROT_READ | PROT_WRITE,
                                                              MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(planted, MAP_FAILED);
        new (planted) std::atomic<long>(0);
        const std::string path = call.path;
        const std::string aim = victim.Path();
        // As fast as it can: a link, a folder, a file, a fifo, each taken
        // back again by the account every other time.
        testsupport::RunningChild planter([&](testsupport::ChildSteps &steps) {
            if (!testsupport::BecomeAccount()) return 125;
            steps.Ready();
            for (unsigned k = 0;; ++k) {
                bool made = false;
                switch (k % 4) {
                    case 0:
                        made = symlink(aim.c_str(), path.c_str()) == 0;
                        break;
                    case 1:
                        made = mkdir(path.c_str(), 0777) == 0;
                        break;
                    case 2: {
                        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                        made = fd >= 0 && close(fd) == 0;
                        break;
                    }
                    default:
                        made = mkfifo(path.c_str(), 0666) == 0;
                        break;
                }
                if (made) planted->fetch_add(1);
                if (made && (k / 4) % 2 == 0) {
                    (void)unlink(path.c_str());
                    (void)rmdir(path.c_str());
                }
            }
        });
        ASSERT_TRUE(planter.Ready());
        ASSERT_TRUE(testsupport::WaitUntil([&] { return planted->load() > 0; }));
        testsupport::LogCapture log;
        const auto t0 = std::chrono::steady_clock::now();
        int done = 0, failed = 0;
        for (; done < kCalls && testsupport::SecondsSince(t0) < kSeconds; ++done) {
            // Root's entry is missing before each call (after a boot, a clean
            // of /tmp), and the account has planted again.
            const long before = planted->load();
            (void)unlink(path.c_str());
            (void)rmdir(path.c_str());
            ASSERT_TRUE(testsupport::WaitUntil([&] { return planted->load() > before; }));
            const qlibc::Fd fd(call.open());
            if (!fd.Ok()) {
                ++failed;
                continue;
            }
            struct stat st;
            EXPECT_EQ(lstat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u);
            EXPECT_EQ(S_ISDIR(st.st_mode), call.dir);
        }
        planter.Kill();
        EXPECT_EQ(failed, 0) << "of " << done << " calls";
        EXPECT_GT(done, 0);
        // The account's plants met root's calls: some were taken back.
        size_t taken = 0;
        for (const std::string &text : log.Texts())
            taken += text.find(" planted ") != std::string::npos;
        EXPECT_GT(taken, 0u) << "no call met a plant";
        RecordProperty(std::string(call.dir ? "dir" : "file") + "_taken_back",
                       static_cast<int>(taken));
        (void)munmap(planted, sizeof(std::atomic<long>));
        victim.ExpectKept();
    }
}

TEST(RootPathFuse, AFileSystemTheAccountServesIsNotTrusted) {
    const std::string at = "/tmp/fuse.way";
    ASSERT_EQ(AsAccount([&] { return mkdir(at.c_str(), 0755); }), 0);
    const testsupport::AccountFuse fuse(at);
    if (!fuse.Mounted()) GTEST_SKIP() << fuse.Why();
    ASSERT_EQ(fuse.Why(), "");
    // Only the file system's kind tells it from a folder of root's.
    struct stat st;
    ASSERT_EQ(lstat(at.c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, 0u);
    ASSERT_EQ(st.st_mode & 07777, 0755u);
    const struct {
        const char *what;
        std::function<qlibc::Fd()> open;
    } rows[] = {
        {"the folder as a way", [&] { return qlibc::dirs::OpenRootDir(at); }},
        {"the folder to be taken back: a mount is never moved",
         [&] { return qlibc::dirs::OpenRootDir(at, &kTakeBack); }},
        {"a folder made inside",
         [&] { return qlibc::dirs::OpenRootDir(at + "/lock", &kTakeBack); }},
        {"a file made inside",
         [&] { return qlibc::dirs::OpenRootFile(at + "/update.progress", O_RDWR | O_CREAT); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        testsupport::LogCapture log;
        errno = 0;
        const qlibc::Fd fd(row.open());
        EXPECT_FALSE(fd.Ok());
        EXPECT_EQ(errno, EPERM);
        EXPECT_TRUE(log.Has(".*refused /tmp/fuse.way.*: a directory of uid 0, mode 0755.*"))
            << testing::PrintToString(log.Texts());
        struct statfs sf;
        ASSERT_EQ(statfs(at.c_str(), &sf), 0);
        EXPECT_EQ(sf.f_type, FUSE_SUPER_MAGIC) << "still mounted at its place";
    }
}

TEST(RootPathTakeBack, RootsCallersAtOnceAllGetTheEntryAtTheName) {
    constexpr int kCallers = 8;
    const RootCall calls[] = {FileCalls()[0], AllCalls().back()};
    auto *done = static_cast<std::atomic<int> *>(mmap(nullptr, sizeof(std::atomic<int>),
                                                      PROT_READ | PROT_WRITE,
                                                      MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(done, MAP_FAILED);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const RootCall &call : calls) ClearName(call.path);
        ASSERT_EQ(AsAccount([&] {
                      for (const RootCall &call : calls)
                          if (mkdir(call.path, 0777) != 0) return 1;
                      return 0;
                  }),
                  0);
        new (done) std::atomic<int>(0);
        // Half of them want the file, half the folder, all at once; each
        // then finds its own descriptor's entry at the name.
        const std::vector<int> results = testsupport::InChildrenAtOnce(kCallers, [&](int i) {
            const RootCall &call = calls[i % 2];
            const qlibc::Fd fd(call.open());
            done->fetch_add(1);
            if (!fd.Ok()) return 1;
            while (done->load() < kCallers) {
            }
            struct stat held, named;
            if (fstat(fd.Get(), &held) != 0 || lstat(call.path, &named) != 0) return 2;
            return held.st_ino == named.st_ino ? 0 : 3;
        });
        EXPECT_EQ(results, std::vector<int>(kCallers, 0));
        for (const RootCall &call : calls) {
            ExpectRootsEntry(call);
            EXPECT_EQ(LeftBeside(call.path).size(), 1u) << "the account's folder, once";
        }
    }
    (void)munmap(done, sizeof(std::atomic<int>));
}
