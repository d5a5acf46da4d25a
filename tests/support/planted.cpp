/*
 * Plants files, links and programs under an account's ids and checks afterwards that root's files
 * came through unharmed. The test process stays root: a forked child gives up its ids, does the
 * planting and reports by exit status, which the parent turns into a gtest failure. A hard link is
 * the exception, made by the parent itself. Construct the Victim before planting, since a hard
 * link needs its file to exist and the constructor clears kAimed; check it after root's code has
 * run.
 */
#include "support/planted.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/files.h"
#include "support/fork_child.h"
#include "support/wait.h"

namespace testsupport {
namespace {

constexpr const char *kVictimBytes = "root's own bytes\n";

}  // namespace

bool BecomeAccount(uid_t uid) {
    // The user id goes last: once it is no longer root's, the process may not change its groups or
    // group ids.
    return setgroups(0, nullptr) == 0 && setresgid(uid, uid, uid) == 0 &&
           setresuid(uid, uid, uid) == 0;
}

int AsAccount(const std::function<int()> &body, uid_t uid) {
    return InChild([&] { return BecomeAccount(uid) ? body() : 125; });
}

std::unique_ptr<RunningChild> RunPlantedProgram(const std::string &path) {
    // Read in the parent, before the child exists, so the child only has to write the bytes out.
    const std::string program = ReadFile("/bin/sleep");
    auto child = std::make_unique<RunningChild>([&] {
        if (!BecomeAccount()) return 125;
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
        if (fd < 0) return 1;
        const bool wrote =
            write(fd, program.data(), program.size()) == static_cast<ssize_t>(program.size());
        // The descriptor must be closed before Exec, as Linux refuses to run a file still open for
        // writing (ETXTBSY). The chmod restores mode bits that the umask took from open.
        if (close(fd) != 0 || !wrote || chmod(path.c_str(), 0755) != 0) return 1;
        return Exec({path.c_str(), "1000"});
    });
    const std::string exe = "/proc/" + std::to_string(child->Pid()) + "/exe";
    // Until the exec happens, exe still names the test's own binary, so a match with path proves
    // the copy is running. A child that ended also stops the wait, hence the second look at Ended
    // below. readlink adds no terminating null, so the length comes from n.
    const bool runs = WaitUntil([&] {
        char buf[4096];
        const ssize_t n = readlink(exe.c_str(), buf, sizeof buf);
        return child->Ended() || (n > 0 && std::string(buf, static_cast<size_t>(n)) == path);
    });
    if (!runs || child->Ended()) {
        ADD_FAILURE() << "the account's program does not run from " << path;
        return nullptr;
    }
    return child;
}

const char *NameOf(Plant plant) {
    switch (plant) {
        case Plant::kLink:
            return "a link to a file of root's";
        case Plant::kDanglingLink:
            return "a dangling link";
        case Plant::kFifo:
            return "a fifo";
        case Plant::kHardLink:
            return "a hard link of a file of root's";
        case Plant::kDir:
            return "a folder of the account's";
        case Plant::kFile:
            return "a file of the account's";
    }
    return "?";
}

void PlantAt(Plant plant, const std::string &path, const std::string &victim) {
    (void)unlink(path.c_str());
    if (plant == Plant::kHardLink) {
        // Made as root: the kernel here may refuse an account a hard link of
        // a file it cannot read, and the name is the same either way.
        ASSERT_EQ(link(victim.c_str(), path.c_str()), 0) << path;
        return;
    }
    // The child exits with 1 when a call failed, 2 when no case planted anything, and 125 from
    // AsAccount.
    const int rc = AsAccount([&] {
        switch (plant) {
            case Plant::kLink:
                return symlink(victim.c_str(), path.c_str()) == 0 ? 0 : 1;
            case Plant::kDanglingLink:
                return symlink(kAimed, path.c_str()) == 0 ? 0 : 1;
            case Plant::kFifo:
                return mkfifo(path.c_str(), 0666) == 0 ? 0 : 1;
            case Plant::kDir:
                // mkdir's mode is cut by the umask (0777 under 022 gives 0755), so chmod sets it
                // in full.
                if (mkdir(path.c_str(), 0777) != 0 || chmod(path.c_str(), 0777) != 0) return 1;
                return symlink(victim.c_str(), (path + "/inside").c_str()) == 0 ? 0 : 1;
            case Plant::kFile: {
                const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
                if (fd < 0) return 1;
                const bool wrote = write(fd, "the account's\n", 14) == 14;
                // Reads as (closed and wrote) ? 0 : 1, and close runs even after a short write.
                return close(fd) == 0 && wrote ? 0 : 1;
            }
            case Plant::kHardLink:
                break;
        }
        return 2;
    });
    ASSERT_EQ(rc, 0) << "could not plant " << NameOf(plant) << " at " << path;
}

void PlantFile(const std::string &path, const std::string &content) {
    const int rc = AsAccount([&] {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) return 1;
        const bool wrote =
            write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        return close(fd) == 0 && wrote ? 0 : 1;
    });
    ASSERT_EQ(rc, 0) << "could not plant a file at " << path;
}

void ExpectRootsOwnFile(const std::string &path) {
    struct stat st;
    // lstat looks at the name itself, so a link left in place fails the regular-file check even if
    // it leads to a good file.
    ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
    EXPECT_EQ(st.st_uid, 0u) << path;
    EXPECT_EQ(st.st_nlink, 1u) << path;
    // Write bits of group and others: 0644 & 022 is 0 and passes, 0664 & 022 is 020 and fails.
    EXPECT_EQ(st.st_mode & 022, 0u) << path;
}

Victim::Victim(std::string path) : path_(std::move(path)) {
    WriteFile(path_, kVictimBytes, 0600);
    EXPECT_EQ(chown(path_.c_str(), 0, 0), 0);
    EXPECT_EQ(chmod(path_.c_str(), 0600), 0);
    (void)unlink(kAimed);
}

void Victim::ExpectKept() const {
    struct stat st;
    ASSERT_EQ(lstat(path_.c_str(), &st), 0) << path_;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path_;
    EXPECT_EQ(st.st_mode & 07777, 0600u) << path_;
    EXPECT_EQ(st.st_uid, 0u) << path_;
    EXPECT_EQ(ReadFile(path_), kVictimBytes) << path_;
    // Root opening a planted dangling link with O_CREAT would create its target, which shows up
    // here.
    EXPECT_FALSE(Exists(kAimed)) << "made through a dangling link: " << kAimed;
}

bool Victim::Kept() const {
    struct stat st;
    if (lstat(path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Compares the group as well, but leaves kAimed to ExpectKept.
    return (st.st_mode & 07777) == 0600 && st.st_uid == 0 && st.st_gid == 0 &&
           ReadFile(path_) == kVictimBytes;
}

}  // namespace testsupport
