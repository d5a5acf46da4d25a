// Change notices of watched paths: every change of a watched path, by this
// process or another, moves the mark, and a change elsewhere leaves it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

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
// row's number.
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

}  // namespace

TEST(Watch, EachChangeOfAWatchedPathMovesTheMarkAndNoOtherDoes) {
    EXPECT_EQ(0, EachChangeTold());
}
