// Named locks: nesting, the refused upgrade, time-outs, all-or-none takes, the lock
// directory, and what a forked child may do with its parent's locks.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cxx/lock.h"
#include "core/cxx/owners.h"
#include "core/qlibc.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/planted.h"
#include "support/fork_child.h"
#include "support/lock_holder.h"
#include "support/wait.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char *kInfoLock = "/tmp/lock/lock_dravinfo";
constexpr const char *kPwLock = "/tmp/lock/lock_pw";
constexpr const char *kSpaceLock = "/tmp/lock/lock_space";

// Every named lock of the C mask, by the name of its file.
struct LockRow {
    unsigned bit;
    const char *file;
};
constexpr LockRow kLockRows[] = {
    {qlibc::kPwLock, "pw"},
    {qlibc::kGrLock, "gr"},
    {qlibc::kSmbLock, "smb"},
    {qlibc::kRcLock, "rc"},
    {qlibc::kHostLock, "host"},
    {qlibc::kExportsLock, "exports"},
    {qlibc::kNwLock, "nw"},
    {qlibc::kDravInfoLock, "dravinfo"},
    {qlibc::kAppleLock, "apple"},
    {qlibc::kSnmpLock, "snmp"},
    {qlibc::kWinLock, "win"},
    {qlibc::kTapeBkpLock, "tapebkp"},
    {qlibc::kConnectLock, "connect"},
    {qlibc::kUsbIdMapLock, "usbidmap"},
    {qlibc::kDUserUidLock, "duseruid"},
    {qlibc::kDUserGidLock, "dusergid"},
    {qlibc::kFstabLock, "fstab"},
    {qlibc::kHotswapLock, "hotswap"},
    {qlibc::kSpaceLock, "space"},
    {qlibc::kTtyS1Lock, "ttys1"},
    {qlibc::kSrvMgrLock, "srvmgr"},
    {qlibc::kDravMountLock, "dravmount"},
    {qlibc::kLunBkpTaskLock, "lunbkptask"},
    {qlibc::kLunBkpEnvLock, "lunbkp_env"},
    {qlibc::kPkgLock, "pkg"},
    {qlibc::kFtpCurrLogLock, "ftp_currlog"},
    {qlibc::kSshdReferenceLock, "sshd_refernce"},
    {qlibc::kSftpCurrLogLock, "sftp_currlog"},
};

std::string PathOf(const LockRow &r) {
    return std::string("/tmp/lock/lock_") + r.file;
}

// Whether a process that is not holding the lock could take it exclusively now
// (a new open file conflicts with every other one, this process's own included).
bool FreeForOthers(const char *path) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

// The path of a lock file, once the lock folder and its files are there.
const char *InLockDir(const char *path) {
    EXPECT_EQ(QLIBCFileLockCheckDir(), 0);
    return path;
}

TEST(FileLock, NestedTakesAndReleases) {
    ASSERT_EQ(QLIBCFileLock(0x806, 0), 0);
    ASSERT_EQ(QLIBCFileLock(0x806, 0), 0);
    EXPECT_FALSE(FreeForOthers(kInfoLock));
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
    EXPECT_FALSE(FreeForOthers(kInfoLock)) << "the first release only counts down";
    EXPECT_EQ(QLIBCFileUnlock(0x806), 0);  // the low four bits are ignored
    EXPECT_TRUE(FreeForOthers(kInfoLock));
    // Releasing what is not held changes nothing.
    EXPECT_EQ(QLIBCFileUnlock(0x800 | 0x10), 0);
}

TEST(FileLock, LockFilesAreNotInheritedByPrograms) {
    ASSERT_EQ(QLIBCFileLock(0x806, 0), 0);
    int found = 0;
    for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec) != kInfoLock) continue;
        int fd = std::stoi(e.path().filename().string());
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
        ++found;
    }
    EXPECT_EQ(found, 1);
}

// A shared hold never passes for an exclusive one: two writers could both believe
// they hold the lock.
TEST(FileLock, SharedHoldRefusesExclusiveAtOnce) {
    for (unsigned shared : {0x805u, 0x801u}) {
        SCOPED_TRACE(shared);
        ASSERT_EQ(QLIBCFileLock(shared, 0), 0);
        auto t0 = std::chrono::steady_clock::now();
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileLock(0x806, 5), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_LOCK);
        EXPECT_LT(testsupport::SecondsSince(t0), 0.04) << "refused without retries";
        EXPECT_EQ(QLIBCFileLock(0x802 | 0x10, 0), -1);
        EXPECT_TRUE(FreeForOthers(kPwLock)) << "what the refused take got is given back";
        EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
        EXPECT_TRUE(FreeForOthers(kInfoLock)) << "the refused takes left no count behind";
    }
    // Held exclusively, a shared take counts as held.
    ASSERT_EQ(QLIBCFileLock(0x806, 0), 0);
    EXPECT_EQ(QLIBCFileLock(0x805, 0), 0);
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
    EXPECT_TRUE(FreeForOthers(kInfoLock));
}

TEST(FileLock, TimeOutsAgainstAnotherHolder) {
    testsupport::FileLockHolder other(InLockDir(kSpaceLock), LOCK_EX);
    struct Row {
        int timeout;
        double atLeast, atMost;
    };
    for (const Row &r : {Row{1, 0.95, 2.0}, Row{0, 0.0, 0.04}, Row{-2, 0.0, 0.04}}) {
        SCOPED_TRACE(r.timeout);
        auto t0 = std::chrono::steady_clock::now();
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileLock(0x400006, r.timeout), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_LOCK);
        double s = testsupport::SecondsSince(t0);
        EXPECT_GE(s, r.atLeast);
        EXPECT_LE(s, r.atMost);
    }
    // A shared take fails against an exclusive holder as well.
    EXPECT_EQ(QLIBCFileLock(0x400005, 0), -1);
}

TEST(FileLock, NoTimeOutWaitsUntilFree) {
    testsupport::FileLockHolder other(InLockDir(kInfoLock), LOCK_EX, 300);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(QLIBCFileLock(0x806, -1), 0);
    EXPECT_GE(testsupport::SecondsSince(t0), 0.25);
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
}

TEST(FileLock, AllOrNone) {
    testsupport::FileLockHolder other(InLockDir(kPwLock), LOCK_EX);
    EXPECT_EQ(QLIBCFileLock(0x800 | 0x10 | 6, 1), -1);
    EXPECT_TRUE(FreeForOthers(kInfoLock)) << "the first lock is not kept";
    // Shared holders do not exclude each other.
    testsupport::FileLockHolder reader(InLockDir(kSpaceLock), LOCK_SH);
    EXPECT_EQ(QLIBCFileLock(0x800 | 0x400000 | 5, 0), 0);
    EXPECT_EQ(QLIBCFileUnlock(0x800 | 0x400000), 0);
}

TEST(FileLock, RefusesOperationsThatLockNothing) {
    for (unsigned op : {0x0u, 0x4u, 0x8u, 0xAu, 0x3u}) {
        SCOPED_TRACE(op);
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCFileLock(0x800 | op, 0), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    }
}

TEST(FileLockCheckDir, MakesTheDirectoryAndEveryFile) {
    std::filesystem::remove_all("/tmp/lock");
    mode_t old = umask(077);
    EXPECT_EQ(QLIBCFileLockCheckDir(), 0);
    umask(old);
    struct stat st;
    ASSERT_EQ(stat("/tmp/lock", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    auto names = testsupport::DirNames("/tmp/lock");
    EXPECT_EQ(names.size(), 28u);
    for (const auto &n : names) {
        ASSERT_EQ(lstat(("/tmp/lock/" + n).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode)) << n;
        EXPECT_EQ(st.st_size, 0) << n;
    }
    EXPECT_TRUE(testsupport::Exists("/tmp/lock/lock_sshd_refernce"));

    // Existing lock files are never truncated; an existing directory of root's
    // that no one else can write keeps its mode.
    WriteFile(kInfoLock, "keep");
    chmod("/tmp/lock", 0750);
    EXPECT_EQ(QLIBCFileLockCheckDir(), 0);
    EXPECT_EQ(ReadFile(kInfoLock), "keep");
    ASSERT_EQ(stat("/tmp/lock", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}

TEST(FileLockCheckDir, RefusesLinksAndFilesInTheWay) {
    std::filesystem::remove_all("/tmp/lock");
    testsupport::MakeDirs("/tmp/lock");
    ASSERT_EQ(symlink("/tmp/elsewhere", kPwLock), 0);
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileLockCheckDir(), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    EXPECT_FALSE(testsupport::Exists("/tmp/elsewhere")) << "nothing is made through the link";
    EXPECT_EQ(QLIBCFileLock(0x806, 0), -1);

    // A /tmp that every account can write without the sticky bit lets any of
    // them rename root's folder away: no lock folder is used there.
    std::filesystem::remove_all("/tmp/lock");
    ASSERT_EQ(chmod("/tmp", 0777), 0);
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCFileLock(0x806, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_LOCKDIR);
    EXPECT_FALSE(testsupport::Exists("/tmp/lock"));
    ASSERT_EQ(chmod("/tmp", 01777), 0);
}

// What an account made at "/tmp/lock" before root: taken away, and the lock
// files made in a folder of root's own, never where a link leads.
TEST(FileLockCheckDir, WhatAnAccountPlantedIsReplaced) {
    const testsupport::Victim victim;
    testsupport::MakeDirs("/etc/lockaim");
    for (testsupport::Plant plant :
         {testsupport::Plant::kLink, testsupport::Plant::kDanglingLink, testsupport::Plant::kFifo,
          testsupport::Plant::kDir, testsupport::Plant::kFile}) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        std::filesystem::remove_all("/tmp/lock");
        // A link to a folder of root's, for the lock files to land in.
        testsupport::PlantAt(plant, "/tmp/lock",
                             plant == testsupport::Plant::kLink ? "/etc/lockaim" : victim.Path());
        QLIBCErrSet(0);
        ASSERT_EQ(QLIBCFileLock(0x806, 0), 0);
        EXPECT_EQ(QLIBCFileUnlock(0x806), 0);
        struct stat st;
        ASSERT_EQ(lstat("/tmp/lock", &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_mode & 07777, 0755u);
        EXPECT_EQ(testsupport::DirNames("/tmp/lock").size(), 28u);
        EXPECT_TRUE(testsupport::DirNames("/etc/lockaim").empty());
        victim.ExpectKept();
    }
}

// Lock files that an earlier version made 0666 less the umask: root's next
// take makes them root's alone through their descriptors, the same files with
// their bytes, so that a holder of one still excludes root. A file that an
// account made at a lock file's name while it could write the folder gives way
// to a file of root's, and the account's lock on its own file stops root no more.
TEST(FileLockCheckDir, LockFilesOthersCanOpenArePutRight) {
    std::filesystem::remove_all("/tmp/lock");
    testsupport::MakeDirs("/tmp/lock");
    for (const LockRow &r : kLockRows) WriteFile(PathOf(r), "", 0666);
    WriteFile(kInfoLock, "keep", 0644);
    const ino_t info = testsupport::Inode(kInfoLock);
    // A folder every account can write, sticky as /tmp is.
    ASSERT_EQ(chmod("/tmp/lock", 01777), 0);
    ASSERT_EQ(unlink(kPwLock), 0);
    ASSERT_EQ(0, testsupport::AsAccount([] {
                  const int fd = open(kPwLock, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                  return fd >= 0 && fchmod(fd, 0666) == 0 ? 0 : 1;
              }));
    testsupport::FileLockHolder planter(kPwLock, LOCK_EX, -1, testsupport::kAccount);
    testsupport::FileLockHolder earlier(kInfoLock, LOCK_EX);

    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    for (const LockRow &r : kLockRows) {
        struct stat st;
        ASSERT_EQ(lstat(PathOf(r).c_str(), &st), 0) << r.file;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << r.file;
        EXPECT_EQ(st.st_uid, 0u) << r.file;
        EXPECT_EQ(st.st_nlink, 1u) << r.file;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << r.file;
    }
    EXPECT_EQ(testsupport::Inode(kInfoLock), info);
    EXPECT_EQ(ReadFile(kInfoLock), "keep");
    EXPECT_EQ(QLIBCFileLock(0x806, 0), -1) << "the holder of the same file still excludes root";
    qlibc::NamedLock pw(qlibc::kPwLock, qlibc::LockMode::kExclusive, 0);
    EXPECT_TRUE(pw.Held()) << "the account's file is no longer the lock";
}

// A forked child drops its copies of the lock files: it neither holds the parent's
// locks nor can it release them.
TEST(FileLockCloseAll, ChildDropsItsCopiesOnly) {
    ASSERT_EQ(QLIBCFileLock(0x806, 0), 0);
    ASSERT_EQ(QLIBCFileLock(0x10 | 5, 0), 0);
    for (int variant = 0; variant < 2; ++variant) {
        SCOPED_TRACE(variant);
        const int status = testsupport::InChild([variant] {
            if (variant == 0) {
                if (QLIBCFileLockCloseAll() != 0) return 1;
            } else {
                qlibc::CloseNamedLockFiles();
            }
            if (QLIBCFileUnlock(0x800 | 0x10) != 0) return 2;
            if (!FreeForOthers(kInfoLock) && QLIBCFileLock(0x806, 0) == -1) return 0;
            return 3;
        });
        EXPECT_EQ(status, 0);
        EXPECT_FALSE(FreeForOthers(kInfoLock)) << "the parent keeps its lock";
    }
    EXPECT_EQ(QLIBCFileUnlock(0x800 | 0x10), 0);
    EXPECT_TRUE(FreeForOthers(kInfoLock));
    EXPECT_TRUE(FreeForOthers(kPwLock));
}

// The library's own locks: a table beside the C mask's, the same takes, bits that
// name other files than the mask's same bits.
TEST(LibraryLock, TakesOfATableOfItsOwn) {
    constexpr const char *kSchedLockFile = "/tmp/lock/lock_sched";
    std::filesystem::remove_all("/tmp/lock");
    ASSERT_EQ(qlibc::TakeLibraryLock(qlibc::kSchedLock | 6, 0), 0);
    EXPECT_FALSE(FreeForOthers(kSchedLockFile)) << "its file made by the take";
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    EXPECT_TRUE(FreeForOthers(kPwLock)) << "the mask's 0x10 is another lock";
    EXPECT_EQ(QLIBCFileUnlock(0x10), 0);
    EXPECT_FALSE(FreeForOthers(kSchedLockFile)) << "not released through the mask";
    // Nested: a read inside a change counts as held; the last release frees it.
    EXPECT_EQ(qlibc::TakeLibraryLock(qlibc::kSchedLock | 5, 0), 0);
    EXPECT_EQ(qlibc::ReleaseLibraryLock(qlibc::kSchedLock), 0);
    EXPECT_FALSE(FreeForOthers(kSchedLockFile));
    EXPECT_EQ(qlibc::ReleaseLibraryLock(qlibc::kSchedLock), 0);
    EXPECT_TRUE(FreeForOthers(kSchedLockFile));
    // A shared hold refuses the exclusive take at once, as the mask's locks do.
    ASSERT_EQ(qlibc::TakeLibraryLock(qlibc::kSchedLock | 5, 0), 0);
    QLIBCErrSet(0);
    EXPECT_EQ(qlibc::TakeLibraryLock(qlibc::kSchedLock | 6, 5), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_LOCK);
    EXPECT_EQ(qlibc::ReleaseLibraryLock(qlibc::kSchedLock), 0);
    EXPECT_TRUE(FreeForOthers(kSchedLockFile));
    {
        testsupport::FileLockHolder other(InLockDir(kSchedLockFile), LOCK_EX);
        for (unsigned op : {6u, 5u}) {
            QLIBCErrSet(0);
            EXPECT_EQ(qlibc::TakeLibraryLock(qlibc::kSchedLock | op, 0), -1) << op;
            EXPECT_EQ(QLIBCErrGet(), QLIBC_E_LOCK);
        }
        EXPECT_EQ(QLIBCFileLock(0x10 | 6, 0), 0) << "the mask's 0x10 is free";
        EXPECT_EQ(QLIBCFileUnlock(0x10), 0);
    }
    // A forked child drops its copies: it neither holds nor releases the parent's.
    ASSERT_EQ(qlibc::TakeLibraryLock(qlibc::kSchedLock | 6, 0), 0);
    int status = testsupport::InChild([] {
        if (QLIBCFileLockCloseAll() != 0) return 1;
        if (qlibc::ReleaseLibraryLock(qlibc::kSchedLock) != 0) return 2;
        return qlibc::TakeLibraryLock(qlibc::kSchedLock | 6, 0) == -1 ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(FreeForOthers(kSchedLockFile)) << "the parent keeps its lock";
    EXPECT_EQ(qlibc::ReleaseLibraryLock(qlibc::kSchedLock), 0);
    EXPECT_TRUE(FreeForOthers(kSchedLockFile));
}

// The guard over one named lock: each named bit is the lock of its file, taken in
// the asked mode and given back when the guard ends or is released.
TEST(NamedLock, EachNameTakesItsFileForTheScope) {
    for (const LockRow &r : kLockRows) {
        const std::string path = PathOf(r);
        SCOPED_TRACE(path);
        {
            qlibc::NamedLock lock(r.bit, qlibc::LockMode::kExclusive, 0);
            ASSERT_TRUE(lock.Held());
            EXPECT_FALSE(FreeForOthers(path.c_str()));
        }
        EXPECT_TRUE(FreeForOthers(path.c_str())) << "released when the guard ends";
    }
    // A shared guard lets another reader in; an early release frees the lock at once
    // and the guard's end does not release a second time.
    testsupport::FileLockHolder reader(InLockDir(kInfoLock), LOCK_SH);
    ASSERT_EQ(QLIBCFileLock(0x805, 0), 0);
    {
        qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kShared, 0);
        ASSERT_TRUE(lock.Held());
        EXPECT_EQ(lock.Release(), 0);
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(lock.Release(), 0);
    }
    EXPECT_EQ(QLIBCFileLock(0x806, 0), -1) << "the caller's own take still counts";
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
}

TEST(NamedLock, NotObtainedAgainstAnotherHolder) {
    testsupport::FileLockHolder other(InLockDir(kSpaceLock), LOCK_EX);
    for (qlibc::LockMode mode : {qlibc::LockMode::kShared, qlibc::LockMode::kExclusive}) {
        SCOPED_TRACE(static_cast<int>(mode));
        QLIBCErrSet(0);
        {
            qlibc::NamedLock lock(qlibc::kSpaceLock, mode, 0);
            EXPECT_FALSE(lock.Held());
            EXPECT_EQ(QLIBCErrGet(), QLIBC_E_LOCK);
            EXPECT_EQ(lock.Release(), 0) << "nothing to give back";
        }
        EXPECT_FALSE(FreeForOthers(kSpaceLock)) << "the other holder keeps it";
    }
}

// A take after a release locks the file that the path names then, whatever
// another process did to the path in between.
TEST(NamedLock, ATakeLocksTheFileNowAtThePath) {
    const struct {
        const char *what;
        void (*change)();
    } rows[] = {
        {"nothing changed", [] {}},
        {"the file removed and made again",
         [] {
             ASSERT_EQ(0, unlink(kSpaceLock));
             WriteFile(kSpaceLock, "");
         }},
        {"another file renamed over it",
         [] {
             WriteFile("/tmp/lock/lock_space.new", "");
             ASSERT_EQ(0, rename("/tmp/lock/lock_space.new", kSpaceLock));
         }},
        {"the lock folder replaced",
         [] {
             // The old folder stays, and with it the file the take opened.
             ASSERT_EQ(0, rename("/tmp/lock", "/tmp/lock.old"));
             ASSERT_EQ(0, QLIBCFileLockCheckDir());
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        {
            qlibc::NamedLock lock(qlibc::kSpaceLock, qlibc::LockMode::kShared, 0);
            ASSERT_TRUE(lock.Held());
        }
        row.change();
        testsupport::FileLockHolder other(InLockDir(kSpaceLock), LOCK_EX);
        qlibc::NamedLock lock(qlibc::kSpaceLock, qlibc::LockMode::kShared, 0);
        EXPECT_FALSE(lock.Held());
    }
}

// A forked child's take never shares the open file of a take of its parent:
// the two exclude each other, and the child's takes and releases leave the
// parent's lock alone, whichever of the two took it first.
TEST(NamedLock, AForkedChildLocksAFileOfItsOwn) {
    {
        qlibc::NamedLock lock(qlibc::kSpaceLock, qlibc::LockMode::kExclusive, 0);
        ASSERT_TRUE(lock.Held());
    }
    {
        testsupport::NamedLockHolder child(qlibc::kSpaceLock | LOCK_EX | LOCK_NB);
        ASSERT_TRUE(child.Held());
        qlibc::NamedLock lock(qlibc::kSpaceLock, qlibc::LockMode::kShared, 0);
        EXPECT_FALSE(lock.Held());
    }
    // Forked while the lock is free, the child takes after the parent did.
    {
        qlibc::NamedLock lock(qlibc::kSpaceLock, qlibc::LockMode::kExclusive, 0);
        ASSERT_TRUE(lock.Held());
    }
    testsupport::RunningChild child([](testsupport::ChildSteps &steps) {
        steps.Ready();
        steps.AwaitGo();
        qlibc::NamedLock lock(qlibc::kSpaceLock, qlibc::LockMode::kShared, 0);
        return lock.Held() ? 1 : 0;
    });
    ASSERT_TRUE(child.Ready());
    qlibc::NamedLock lock(qlibc::kSpaceLock, qlibc::LockMode::kExclusive, 0);
    ASSERT_TRUE(lock.Held());
    child.Go();
    EXPECT_EQ(0, child.Wait());
    EXPECT_FALSE(FreeForOthers(kSpaceLock)) << "the parent still holds it";
}

// The lock files are root's alone. An account that opens what it can of every
// one and holds it exclusively keeps root from none of its locks. Its own takes
// are refused at once, not waited out; its shared take records nothing, so that
// a reader of files that are only replaced whole goes on without the lock. A
// process that runs as a user with root's uid saved (a file service between
// two users' requests) still takes them, as root, and runs as the user after.
TEST(NamedLock, AnAccountHoldsNoneOfRootsLocks) {
    constexpr const char *kSchedLockFile = "/tmp/lock/lock_sched";
    std::filesystem::remove_all("/tmp/lock");
    const mode_t old = umask(022);  // the usual one, which lets others read
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    ASSERT_EQ(qlibc::TakeLibraryLock(qlibc::kSchedLock | 6, 0), 0);
    ASSERT_EQ(qlibc::ReleaseLibraryLock(qlibc::kSchedLock), 0);
    umask(old);
    std::vector<std::string> files;
    for (const LockRow &r : kLockRows) files.push_back(PathOf(r));
    files.emplace_back(kSchedLockFile);
    const testsupport::AccountLocksHolder account(files);

    const auto t0 = std::chrono::steady_clock::now();
    for (const LockRow &r : kLockRows) {
        qlibc::NamedLock lock(r.bit, qlibc::LockMode::kExclusive, 0);
        EXPECT_TRUE(lock.Held()) << r.file;
    }
    {
        qlibc::NamedLock lock(qlibc::LibraryLockBit{qlibc::kSchedLock}, qlibc::LockMode::kExclusive,
                              0);
        EXPECT_TRUE(lock.Held()) << kSchedLockFile;
    }
    EXPECT_LT(testsupport::SecondsSince(t0), 1.0);
    for (const std::string &f : files) {
        struct stat st;
        ASSERT_EQ(lstat(f.c_str(), &st), 0) << f;
        EXPECT_EQ(st.st_uid, 0u) << f;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << f;
    }

    EXPECT_EQ(0, testsupport::AsAccount([] {
                  const auto start = std::chrono::steady_clock::now();
                  QLIBCErrSet(0);
                  if (QLIBCFileLock(qlibc::kPwLock | 6, 5) != -1 || QLIBCErrGet() != QLIBC_E_LOCK)
                      return 1;
                  if (qlibc::TakeLibraryLock(qlibc::kSchedLock | 5, 5) != -1) return 2;
                  QLIBCErrSet(0);
                  {
                      qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kShared, 5);
                      if (lock.Held() || !lock.MayRead() || QLIBCErrGet() != 0) return 3;
                  }
                  {
                      qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kExclusive, 5);
                      if (lock.Held() || lock.MayRead() || QLIBCErrGet() != QLIBC_E_LOCK) return 4;
                  }
                  return testsupport::SecondsSince(start) < 1.0 ? 0 : 5;
              }));

    testsupport::RunningChild service([](testsupport::ChildSteps &steps) {
        if (setresuid(0, testsupport::kAccount, 0) != 0) return 1;
        qlibc::NamedLock lock(qlibc::kSmbLock, qlibc::LockMode::kExclusive, 0);
        if (!lock.Held() || geteuid() != testsupport::kAccount) return 2;
        steps.Ready();
        steps.AwaitGo();
        return 0;
    });
    ASSERT_TRUE(service.Ready());
    EXPECT_FALSE(FreeForOthers("/tmp/lock/lock_smb"));
    service.Go();
    EXPECT_EQ(0, service.Wait());
}

// A library bit is the library table's lock, never the mask's same bit.
TEST(NamedLock, LibraryBitTakesTheLibraryTable) {
    constexpr const char *kSchedLockFile = "/tmp/lock/lock_sched";
    ASSERT_EQ(QLIBCFileLockCheckDir(), 0);
    {
        qlibc::NamedLock lock(qlibc::LibraryLockBit{qlibc::kSchedLock}, qlibc::LockMode::kExclusive,
                              0);
        ASSERT_TRUE(lock.Held());
        EXPECT_FALSE(FreeForOthers(kSchedLockFile));
        EXPECT_TRUE(FreeForOthers(kPwLock));
    }
    EXPECT_TRUE(FreeForOthers(kSchedLockFile));
}

// flock of an open descriptor within a time limit, told of each refused try.
TEST(FlockWithin, TriesUntilTheLimitOrTheHolderLetsGo) {
    constexpr const char *kFile = "/tmp/flock_within";
    WriteFile(kFile, "");
    int fd = open(kFile, O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    {
        testsupport::FileLockHolder other(InLockDir(kFile), LOCK_EX);
        struct Row {
            int op, seconds;
            double atLeast, atMost;
        };
        for (const Row &r : {Row{LOCK_EX, 0, 0.0, 0.04}, Row{LOCK_SH, 1, 0.95, 2.0}}) {
            SCOPED_TRACE(r.seconds);
            int refused = 0;
            auto t0 = std::chrono::steady_clock::now();
            errno = 0;
            EXPECT_EQ(qlibc::FlockWithin(fd, r.op, r.seconds, [&] { ++refused; }), -1);
            EXPECT_EQ(errno, EWOULDBLOCK);
            double s = testsupport::SecondsSince(t0);
            EXPECT_GE(s, r.atLeast);
            EXPECT_LE(s, r.atMost);
            EXPECT_GE(refused, 1) << "each refused try is told";
        }
    }
    // A holder that lets go in time: taken within the limit, and without one.
    for (int seconds : {5, -1}) {
        SCOPED_TRACE(seconds);
        testsupport::FileLockHolder other(InLockDir(kFile), LOCK_EX, 300);
        EXPECT_EQ(qlibc::FlockWithin(fd, LOCK_EX, seconds), 0);
        EXPECT_FALSE(FreeForOthers(kFile));
        EXPECT_EQ(flock(fd, LOCK_UN), 0);
    }
    close(fd);
}

// A guarded flock is released when the guard ends, or earlier by Unlock while
// the descriptor stays open; a refused take holds nothing and keeps its errno.
TEST(FlockGuard, ReleasesAtItsEndOrWhenUnlocked) {
    constexpr const char *kFile = "/tmp/flock_guard";
    WriteFile(kFile, "");
    qlibc::Fd fd(open(kFile, O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.Ok());
    {
        const auto held = qlibc::FlockGuard::Within(fd.Get(), LOCK_EX, 0);
        ASSERT_TRUE(held.Held());
        EXPECT_FALSE(FreeForOthers(kFile));
    }
    EXPECT_TRUE(FreeForOthers(kFile)) << "released at the guard's end";
    {
        auto held = qlibc::FlockGuard::Within(fd.Get(), LOCK_EX, 0);
        ASSERT_TRUE(held.Held());
        EXPECT_EQ(held.Unlock(), 0);
        EXPECT_TRUE(FreeForOthers(kFile)) << "released by Unlock, the descriptor still open";
        EXPECT_EQ(held.Unlock(), 0) << "nothing held is no failure";
    }
    testsupport::FileLockHolder other(kFile, LOCK_EX);
    errno = 0;
    const auto refused = qlibc::FlockGuard::Within(fd.Get(), LOCK_SH, 0);
    EXPECT_FALSE(refused.Held());
    EXPECT_EQ(errno, EWOULDBLOCK);
}

}  // namespace
