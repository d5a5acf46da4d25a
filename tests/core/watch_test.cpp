// Change notices of watched paths: every change of a watched path, by this
// process or another, moves the mark, and a change elsewhere leaves it, both
// through the kernel's completion ring and through the poll that stands in
// where the ring is refused.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "core/cxx/watch.h"
#include "support/files.h"
#include "support/fork_child.h"

using testsupport::WriteFile;

namespace {

constexpr const char *kDir = "/tmp/watched";
constexpr const char *kFile = "/tmp/watched/f";

// 0 when each row moved the mark or left it as it should, else the failing
// row's number (a child's exit status).
int EachChangeTold() {
    std::filesystem::remove_all(kDir);
    std::filesystem::create_directories(kDir);
    WriteFile(kFile, "one\n");
    const struct Row {
        bool moves;
        std::function<void()> change;
    } rows[] = {
        {false, [] {}},
        {false, [] { WriteFile("/tmp/watched/other", "x"); }},
        {true, [] { WriteFile(kFile, "two\n"); }},
        {true,
         [] {
             (void)testsupport::InChild([] {
                 const int fd = open(kFile, O_WRONLY | O_APPEND | O_CLOEXEC);
                 return fd >= 0 && write(fd, "3", 1) == 1 && close(fd) == 0 ? 0 : 1;
             });
         }},
        {true,
         [] {
             (void)testsupport::InChild([] {
                 WriteFile("/tmp/watched/f.new", "four\n");
                 return rename("/tmp/watched/f.new", kFile);
             });
         }},
        {true, [] { (void)chmod(kFile, 0600); }},
        // A mount gives no notice of the path: the mount table tells it.
        {true,
         [] {
             WriteFile("/tmp/f.bound", "five\n");
             (void)mount("/tmp/f.bound", kFile, nullptr, MS_BIND, nullptr);
         }},
        {true, [] { (void)umount2(kFile, MNT_DETACH); }},
        {true, [] { (void)rename(kDir, "/tmp/watched.old"); }},
    };
    int n = 0;
    for (const Row &row : rows) {
        ++n;
        if (!qlibc::watch::Add(kFile)) return 100 + n;
        const unsigned long before = qlibc::watch::Now();
        if (qlibc::watch::Now() != before) return 200 + n;
        row.change();
        if ((qlibc::watch::Now() != before) != row.moves) return n;
    }
    std::filesystem::remove_all("/tmp/watched.old");
    return 0;
}

// Whether this process has the ring open: an io_uring descriptor among its own.
bool HasRing() {
    for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(e.path(), ec).string() == "anon_inode:[io_uring]")
            return true;
    }
    return false;
}

// The ring refused to this process as a kernel without it refuses it.
bool RefuseRing() {
    struct sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    struct sock_fprog prog = {.len = sizeof(code) / sizeof(code[0]), .filter = code};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) == 0;
}

}  // namespace

TEST(Watch, EachChangeOfAWatchedPathMovesTheMarkAndNoOtherDoes) {
    (void)qlibc::watch::Now();
    if (!HasRing()) GTEST_SKIP() << "no completion ring on this kernel";
    EXPECT_EQ(0, EachChangeTold());
}

TEST(Watch, WhereTheRingIsRefusedAPollTellsTheSame) {
    EXPECT_EQ(0, testsupport::InChild([] {
                  if (!RefuseRing()) return 99;
                  (void)qlibc::watch::Now();
                  return HasRing() ? 98 : EachChangeTold();
              }));
}
