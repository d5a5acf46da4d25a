// Archive bits: the clear request reaches the kernel through the platform table
// (the fixture records it), an unknown request still counts as done, and paths
// that cannot be opened fail with their errno logged.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "drav_share.h"
#include "support/files.h"
#include "support/log_capture.h"

using testsupport::MakeDirs;
using testsupport::ReadLines;
using testsupport::WriteFile;

namespace {

TEST(ArchiveBit, ClearedOnFilesAndDirectories) {
    MakeDirs("/volume1/data/dir");
    WriteFile("/volume1/data/file", "x");
    // The real table: this kernel knows no such request, and that is no failure.
    EXPECT_EQ(0, DRAVBackupCleanFileArchiveBit("/volume1/data/file"));
    EXPECT_EQ(0, DRAVBackupCleanDirArchiveBit("/volume1/data/dir"));

    MakeDirs("/.machine-fixture");
    EXPECT_EQ(0, DRAVBackupCleanFileArchiveBit("/volume1/data/file"));
    EXPECT_EQ(0, DRAVBackupCleanDirArchiveBit("/volume1/data/dir"));
    EXPECT_EQ((std::vector<std::string>{"0x201 /volume1/data/file", "0x201 /volume1/data/dir"}),
              ReadLines("/.machine-fixture/calls"));
}

TEST(ArchiveBit, PathsThatCannotBeOpened) {
    WriteFile("/tmp/plain", "x");
    const struct {
        int (*clear)(const char *);
        const char *path;
        int code;
        const char *log;  // nullptr: none
    } cases[] = {
        {DRAVBackupCleanFileArchiveBit, nullptr, 0x0D00, nullptr},
        {DRAVBackupCleanDirArchiveBit, nullptr, 0x0D00, nullptr},
        {DRAVBackupCleanFileArchiveBit, "/tmp/missing", 0x0900,
         "backup_clean_file_archive_bit.cpp:\\d+ open\\(\\) failed!! szFile=\\[/tmp/missing\\], "
         "errno=\\[2/No such file or directory\\]"},
        {DRAVBackupCleanDirArchiveBit, "/tmp/missing", 0x0900,
         "backup_clean_dir_archive_bit.cpp:\\d+ opendir\\(\\) failed!! szDir=\\[/tmp/missing\\], "
         "errno=\\[2/No such file or directory\\]"},
        {DRAVBackupCleanDirArchiveBit, "/tmp/plain", 0x0900,
         ".*opendir\\(\\) failed!! szDir=\\[/tmp/plain\\], errno=\\[20/Not a directory\\]"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        testsupport::LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(-1, c.clear(c.path));
        EXPECT_EQ(c.code, QLIBCErrGet());
        if (c.log != nullptr) {
            EXPECT_TRUE(log.Has(c.log));
        }
    }
}

// A link anyone can plant under a share, at the entry or on its way, marks or
// clears nothing outside; a pipe at the name does not hold the call.
TEST(ArchiveBit, NeverThroughALinkNorBlockedByAPipe) {
    MakeDirs("/outside/dir");
    WriteFile("/outside/file", "x");
    MakeDirs("/volume1/data");
    ASSERT_EQ(0, symlink("/outside/file", "/volume1/data/file-link"));
    ASSERT_EQ(0, symlink("/outside/dir", "/volume1/data/dir-link"));
    ASSERT_EQ(0, symlink("/outside", "/volume1/data/way"));
    ASSERT_EQ(0, mkfifo("/volume1/data/pipe", 0666));
    MakeDirs("/.machine-fixture");
    const struct {
        int (*mark)(const char *);
        const char *path;
    } cases[] = {
        {DRAVEAArchiveBitSet, "/volume1/data/file-link"},
        {DRAVEAArchiveBitSet, "/volume1/data/way/file"},
        {DRAVBackupCleanFileArchiveBit, "/volume1/data/file-link"},
        {DRAVBackupCleanFileArchiveBit, "/volume1/data/way/file"},
        {DRAVBackupCleanDirArchiveBit, "/volume1/data/dir-link"},
        {DRAVBackupCleanDirArchiveBit, "/volume1/data/way/dir"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(-1, c.mark(c.path));
    }
    EXPECT_TRUE(ReadLines("/.machine-fixture/calls").empty());
    // The pipe opens without blocking; the request on it is the kernel's to answer.
    EXPECT_EQ(0, DRAVBackupCleanFileArchiveBit("/volume1/data/pipe"));
    (void)DRAVEAArchiveBitSet("/volume1/data/pipe");
}

}  // namespace
