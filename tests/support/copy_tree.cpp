/*
 * Plants files, folders and a link with fixed contents, modes, owners and times, so that a test
 * can tell what a copy or move carried over. SetStamp gives each path its own times; the side
 * files come from stored hex dumps.
 */
#include "support/copy_tree.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/files.h"

namespace testsupport {

void SetStamp(const std::string &path, long long at, uid_t uid, gid_t gid) {
    ASSERT_EQ(lchown(path.c_str(), uid, gid), 0) << path;
    // The modification time lies 1000 seconds after the access time, with other nanoseconds, so
    // that swapped or rounded times show.
    struct timespec t[2] = {{at, 123456789}, {at + 1000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void PlantTree(const std::string &top, bool fatNames) {
    MakeDirs(top + "/sub/deeper");
    WriteFile(top + "/a.txt", "alpha", 0640);
    std::string bytes;
    // The letters a to w repeat every 23 bytes, which fits no power-of-two block size, so a
    // misplaced block changes the content.
    for (int i = 0; i < 100000; ++i) bytes += static_cast<char>('a' + i % 23);
    WriteFile(top + "/sub/b.bin", bytes, 0600);
    WriteFile(top + "/sub/deeper/c", "", 0644);
    if (fatNames) WriteFile(top + "/what?:now", "q", 0604);
    ASSERT_EQ(symlink("a.txt", (top + "/link").c_str()), 0);
    ASSERT_EQ(chmod((top + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(chmod(top.c_str(), 0750), 0);
    // Stamps come after everything is created, as a new entry would renew its folder's time.
    // "/a.txt" gets 1000000010, "/sub/b.bin" 1000000020.
    long long at = 1000000000;
    for (const char *f : {"/a.txt", "/sub/b.bin", "/sub/deeper/c", "/link"})
        SetStamp(top + f, at += 10);
    if (fatNames) SetStamp(top + "/what?:now", at += 10);
    for (const char *d : {"/sub/deeper", "/sub", ""}) SetStamp(top + d, at += 10);
}

std::string Golden(const std::string &name) {
    return ReadHexFile(std::string(PROJECT_SOURCE_DIR "/tests/share/ea_stream/") + name);
}

void PlantSideFiles(const std::string &top) {
    MakeDirs(top + "/@eaDir/sub");
    WriteFile(top + "/@eaDir/a.txt@DravEAStream", Golden("one_attribute.hex"));
    WriteFile(top + "/@eaDir/a.txt@DravResource", Golden("two_entry_resource.hex"));
    WriteFile(top + "/@eaDir/sub/.cover", "cover");
}

}  // namespace testsupport
