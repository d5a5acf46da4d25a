// Side files following their file: the EA directories' creation, the opens of
// stream files, renames and removals on ext and FAT volumes (the machine
// fixture types a tmpfs), links planted in the side-file places, and the
// AppleDouble check.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "drav_share.h"
#include "drav_storage.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/failing_listing.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/mounts.h"

using testsupport::Exists;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

const std::string kAD = std::string("\x00\x05\x16\x07", 4) + std::string(22, '\0');

// A volume at "/volume1" with a share "s"; kind as the fixture types it.
void Volume(int kind) {
    testsupport::Appliance().Volume("/volume1", 8).StandIn("/usr/drav/bin/dravacltool");
    MakeDirs("/.machine-fixture");
    MakeDirs("/volume1/s");
    MakeDirs("/volume1/t");
    if (kind >= 0) WriteFile("/.machine-fixture/fstype", "/volume1 " + std::to_string(kind) + "\n");
}

// The ext side files of /volume1/s/a.
void ExtSideFiles(const std::string &name = "a") {
    MakeDirs("/volume1/s/@eaDir/" + name);
    WriteFile("/volume1/s/" + name, "file");
    WriteFile("/volume1/s/@eaDir/" + name + "@DravResource", "resource");
    WriteFile("/volume1/s/@eaDir/" + name + "@DravEAStream", "stream");
    WriteFile("/volume1/s/@eaDir/" + name + "/SYNOINDEX", "index");
}

TEST(EAOps, RenameOnExtCarriesTheThreeSideFiles) {
    Volume(-1);
    ExtSideFiles();
    ASSERT_EQ(rename("/volume1/s/a", "/volume1/s/b"), 0);
    EXPECT_EQ(DRAVEARename("/volume1/s/a", "/volume1/s/b", -1, nullptr), 0);
    EXPECT_EQ(testsupport::ListTree("/volume1/s"),
              (std::vector<std::string>{"@eaDir", "@eaDir/b", "@eaDir/b/SYNOINDEX",
                                        "@eaDir/b@DravEAStream", "@eaDir/b@DravResource", "b"}));
    EXPECT_EQ(ReadFile("/volume1/s/@eaDir/b@DravResource"), "resource");

    // To another directory: its "@eaDir" is made, the emptied one goes.
    ASSERT_EQ(rename("/volume1/s/b", "/volume1/t/b"), 0);
    EXPECT_EQ(DRAVEARename("/volume1/s/b", "/volume1/t/b", 2, nullptr), 0);
    EXPECT_EQ(testsupport::ListTree("/volume1/s"), std::vector<std::string>{});
    EXPECT_EQ(testsupport::ListTree("/volume1/t"),
              (std::vector<std::string>{"@eaDir", "@eaDir/b", "@eaDir/b/SYNOINDEX",
                                        "@eaDir/b@DravEAStream", "@eaDir/b@DravResource", "b"}));
    struct stat st;
    ASSERT_EQ(stat("/volume1/t/@eaDir", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0777u);
    auto calls = testsupport::Appliance::Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(),
                        std::vector<std::string>{"/usr/drav/bin/dravacltool", "-set-eadir-acl",
                                                 "/volume1/t/@eaDir"}),
              calls.end());

    // No side files: nothing to move, still 0.
    WriteFile("/volume1/t/plain", "");
    EXPECT_EQ(DRAVEARename("/volume1/t/none", "/volume1/t/plain", 2, nullptr), 0);
}

TEST(EAOps, RenameOverAnExistingDirectoryFormReplacesIt) {
    Volume(-1);
    ExtSideFiles("a");
    MakeDirs("/volume1/s/@eaDir/b");
    WriteFile("/volume1/s/@eaDir/b/old", "old");
    WriteFile("/volume1/s/@eaDir/b@DravEAStream", "old stream");
    EXPECT_EQ(DRAVEARename("/volume1/s/a", "/volume1/s/b", 2, nullptr), 0);
    EXPECT_EQ(testsupport::ListTree("/volume1/s/@eaDir"),
              (std::vector<std::string>{"b", "b/SYNOINDEX", "b@DravEAStream", "b@DravResource"}));
    EXPECT_EQ(ReadFile("/volume1/s/@eaDir/b@DravEAStream"), "stream");
}

TEST(EAOps, RenameOnFatCarriesTheAppleDoubleFile) {
    Volume(1);
    WriteFile("/volume1/s/._a", kAD);
    MakeDirs("/volume1/s/@eaDir/a");
    WriteFile("/volume1/s/@eaDir/a/x", "x");
    WriteFile("/volume1/s/._b", "stale");
    WriteFile("/volume1/s/b", "");  // the file itself was moved already
    EXPECT_EQ(DRAVEARename("/volume1/s/a", "/volume1/s/b", -1, nullptr), 0);
    EXPECT_EQ(testsupport::ListTree("/volume1/s"),
              (std::vector<std::string>{"._b", "@eaDir", "@eaDir/b", "@eaDir/b/x", "b"}));
    EXPECT_EQ(ReadFile("/volume1/s/._b"), kAD);
    // Nothing to move, or a name too long for its AppleDouble name: 0.
    EXPECT_EQ(DRAVEARename("/volume1/s/none", "/volume1/s/c", -1, nullptr), 0);
    std::string longName = "/volume1/s/" + std::string(254, 'n');
    EXPECT_EQ(DRAVEARename(longName.c_str(), "/volume1/s/d", 1, nullptr), 0);
    EXPECT_FALSE(Exists("/volume1/s/._d"));
}

TEST(EAOps, RenameRefusalsAndAnUnknownKind) {
    testsupport::LogCapture log;
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVEARename(nullptr, "/b", 2, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    WriteFile("/tmp/file", "");
    EXPECT_EQ(DRAVEARename("/tmp/file/a", "/tmp/file/b", -1, nullptr), -1);
    EXPECT_TRUE(log.Has(".*Fail to detect FileSystem type\\. Need ABSOLUTE PATH\\."));
}

// A listing of a directory form that fails part way (a read error that a
// second listing gets past) fails the call that carries or converts the
// form, and the form stays whole where it was: a move never removes what it
// did not carry, and an upgrade never takes a form for none.
TEST(EAOps, AFailedListingOfTheFormKeepsItWhole) {
    const struct {
        const char *what;
        std::function<int()> call;
        bool streams;  // the file's streams there: its form is no old one
    } cases[] = {
        {"a rename onto another file system",
         [] { return DRAVEARename("/volume1/s/a", "/volume1/t/a", 2, nullptr); }, true},
        {"a copy's move onto another file system",
         [] { return DRAVEACopy("/volume1/s/a", "/volume1/t/a", 1, 1, 2, 2, 0, 0); }, true},
        {"an upgrade of the old form",
         [] { return DRAVEAUpgrade("/volume1/s/a", DRAV_EA_STREAM_NAME); }, false},
    };
    const std::vector<std::string> form{"f0", "f1", "f2", "f3", "f4", "f5"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (testsupport::IsMounted("/volume1")) umount("/volume1");
        Volume(-1);
        testsupport::Mounts mounts;
        mounts.Tmpfs("other", "/volume1/t", 4);
        WriteFile("/volume1/s/a", "file");
        for (const std::string &name : form) WriteFile("/volume1/s/@eaDir/a/" + name, name);
        if (c.streams) {
            WriteFile("/volume1/s/@eaDir/a@DravResource", "resource");
            WriteFile("/volume1/s/@eaDir/a@DravEAStream", "stream");
        }
        int r;
        {
            const testsupport::FailingListing failing("/volume1/s/@eaDir/a", 1);
            r = c.call();
            EXPECT_EQ(testsupport::FailingListing::Failed(), 1);
        }
        EXPECT_EQ(r, -1);
        EXPECT_EQ(testsupport::ListTree("/volume1/s/@eaDir/a"), form);
        for (const std::string &name : form)
            EXPECT_EQ(ReadFile("/volume1/s/@eaDir/a/" + name), name);
    }
}

TEST(EAOps, RemoveTakesTheSideFilesOfEachKind) {
    const struct {
        const char *what;
        int kind;
        bool keepStream;
        std::vector<std::string> left;
    } cases[] = {
        {"ext", 2, false, {"other"}},
        {"ext keeping the stream",
         2,
         true,
         {"@eaDir", "@eaDir/.cover", "@eaDir/a@DravEAStream", "other"}},
        {"HFS+ has none",
         6,
         false,
         {"._a", "@eaDir", "@eaDir/.cover", "@eaDir/a", "@eaDir/a/SYNOINDEX",
          "@eaDir/a@DravEAStream", "@eaDir/a@DravResource", "other"}},
        {"FAT",
         1,
         false,
         {"@eaDir", "@eaDir/.cover", "@eaDir/a@DravEAStream", "@eaDir/a@DravResource", "other"}},
    };
    for (const auto &c : cases) {
        if (testsupport::IsMounted("/volume1")) umount("/volume1");
        Volume(c.kind);
        ExtSideFiles();
        unlink("/volume1/s/a");
        WriteFile("/volume1/s/._a", kAD);
        WriteFile("/volume1/s/@eaDir/.cover", "cover");
        WriteFile("/volume1/s/other", "");
        int r = c.keepStream ? DRAVEARemoveExceptStream("/volume1/s/a", -1)
                             : DRAVEARemove("/volume1/s/a", -1, nullptr);
        EXPECT_EQ(r, 0) << c.what;
        std::vector<std::string> left = c.left;
        if (c.kind == 2) left.insert(left.begin(), "._a");  // not a side file on ext
        EXPECT_EQ(testsupport::ListTree("/volume1/s"), left) << c.what;
    }
}

TEST(EAOps, PlantedLinksAreNeverEntered) {
    Volume(-1);
    MakeDirs("/outside/dir");
    WriteFile("/outside/dir/keep", "keep");
    WriteFile("/outside/a@DravEAStream", "keep");
    WriteFile("/outside/a@DravResource", "keep");
    const auto before = testsupport::ListTree("/outside");

    // "@eaDir" a link: removal and rename leave the outside alone.
    WriteFile("/volume1/s/a", "");
    ASSERT_EQ(symlink("/outside", "/volume1/s/@eaDir"), 0);
    EXPECT_EQ(DRAVEARemove("/volume1/s/a", 2, nullptr), 0);
    EXPECT_EQ(testsupport::ListTree("/outside"), before);
    EXPECT_FALSE(Exists("/volume1/s/@eaDir")) << "the link itself goes";

    ASSERT_EQ(symlink("/outside", "/volume1/s/@eaDir"), 0);
    EXPECT_EQ(DRAVEARename("/volume1/s/a", "/volume1/s/b", 2, nullptr), 0);
    EXPECT_EQ(testsupport::ListTree("/outside"), before);
    ASSERT_EQ(unlink("/volume1/s/@eaDir"), 0);

    // A link as the destination's "@eaDir": replaced by a directory of its own.
    ExtSideFiles("c");
    ASSERT_EQ(symlink("/outside", "/volume1/t/@eaDir"), 0);
    EXPECT_EQ(DRAVEARename("/volume1/s/c", "/volume1/t/c", 2, nullptr), 0);
    EXPECT_EQ(testsupport::ListTree("/outside"), before);
    EXPECT_FALSE(std::filesystem::is_symlink("/volume1/t/@eaDir"));
    EXPECT_TRUE(Exists("/volume1/t/@eaDir/c@DravEAStream"));

    // The directory form a link: unlinked, its target kept.
    MakeDirs("/volume1/s/@eaDir");
    ASSERT_EQ(symlink("/outside/dir", "/volume1/s/@eaDir/d"), 0);
    EXPECT_EQ(DRAVEARemoveByType(DRAV_EA_PATH_DIR, "/volume1/s/d"), 0);
    EXPECT_EQ(testsupport::ListTree("/outside"), before);
    EXPECT_FALSE(Exists("/volume1/s/@eaDir"));

    // Made through a link: never.
    ASSERT_EQ(symlink("/outside", "/volume1/s/@eaDir"), 0);
    char dir[4096];
    ASSERT_EQ(DRAVEADirPathGet(DRAV_EA_PATH_DIR, "/volume1/s/e", dir, sizeof(dir)), 0);
    EXPECT_EQ(DRAVEAMkdir(1, dir), 0);
    EXPECT_EQ(testsupport::ListTree("/outside"), before);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(dir)));

    // Nor below a link on the way, which root's folders of mode 0777 would
    // otherwise follow: refused, nothing made where it leads.
    ASSERT_EQ(symlink("/outside", "/volume1/lnk"), 0);
    const struct {
        int withParent;
        const char *path;
    } below[] = {
        {0, "/volume1/lnk/@eaDir"}, {1, "/volume1/lnk/s/@eaDir"}, {1, "/volume1/lnk/@eaDir/e"}};
    for (const auto &c : below) {
        SCOPED_TRACE(c.path);
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVEAMkdir(c.withParent, c.path), -1);
        EXPECT_EQ(QLIBCErrGet(), DRAV_E_MKDIR);
        EXPECT_EQ(testsupport::ListTree("/outside"), before);
    }
    EXPECT_EQ(testsupport::LinkOf("/volume1/lnk"), "/outside");
}

TEST(EAOps, OpensOfStreamFiles) {
    Volume(-1);
    WriteFile("/volume1/s/a", "");
    errno = 0;
    EXPECT_EQ(DRAVEAOpen(DRAV_EA_PATH_FILE, "/volume1/s/a", DRAV_EA_STREAM_NAME, O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(Exists("/volume1/s/@eaDir"));
    int fd = DRAVEAOpen(DRAV_EA_PATH_FILE, "/volume1/s/a", DRAV_EA_STREAM_NAME, O_RDWR | O_CREAT);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(Exists("/volume1/s/@eaDir/a@DravEAStream"));
    fd = DRAVEAOpen(DRAV_EA_PATH_DIR, "/volume1/s/a", "x", O_RDWR | O_CREAT);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(Exists("/volume1/s/@eaDir/a/x"));

    // The AppleDouble kind is never created.
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVEATypeOpen(1, "/volume1/s/a", "s", O_RDWR | O_CREAT, 1), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(QLIBCErrGet(), 0x0700);
    EXPECT_FALSE(Exists("._/volume1/s/a"));
    const struct {
        const char *path;
        const char *stream;
        unsigned kind;
    } refused[] = {{nullptr, "s", 0}, {"/volume1/s/a", nullptr, 1}, {"/volume1/s/a", "s", 2}};
    for (const auto &c : refused) {
        QLIBCErrSet(0);
        errno = 0;
        EXPECT_EQ(DRAVEATypeOpen(1, c.path, c.stream, O_RDONLY, c.kind), -1) << c.kind;
        EXPECT_EQ(QLIBCErrGet(), 0x0D00) << c.kind;
        EXPECT_EQ(errno, ENOENT) << c.kind;
    }
}

namespace {

constexpr const char *kRootFile = "/volume1/private/secret";  // another share's, root's only
constexpr const char *kStream = "/volume1/s/@eaDir/a@DravEAStream";
constexpr int kHung = 128 + SIGALRM;

// What a side-file open gave, as a child's exit status: 2 refused, 0 a
// regular file of its own (written one byte, for a write through it to show),
// 1 anything else.
int Opened(int fd) {
    if (fd < 0) return 2;
    struct stat st, root;
    const bool own = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && stat(kRootFile, &root) == 0 &&
                     st.st_ino != root.st_ino;
    const bool wrote =
        own && (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY ? pwrite(fd, "x", 1, 0) == 1 : own;
    close(fd);
    return own && wrote ? 0 : 1;
}

int OpenStream(const char *szStream, int flags) {
    return Opened(DRAVEAOpen(DRAV_EA_PATH_FILE, "/volume1/s/a", szStream, flags));
}

}  // namespace

// What a share user can plant in the side-file folder (mode 0777) or beside a
// file: a named pipe, a hard link of another file of the volume (which only
// protected_hardlinks, not set on every appliance, keeps an account from), a
// file of its own. Root neither blocks on a pipe nor takes it for a file, and
// never writes a file it did not make: one found is replaced when the open
// creates, refused otherwise. Each call runs in a child that an alarm ends
// should it hang.
TEST(EAOps, NoPipeOrForeignFileIsTakenForASideFile) {
    const struct {
        const char *what;
        const char *at;
        char kind;  // 'p' a named pipe, 'h' a hard link of the root file, 'n' nobody's file
        std::function<int()> call;
        int want;
    } cases[] = {
        {"a pipe at the stream, read", kStream, 'p',
         [] { return OpenStream(DRAV_EA_STREAM_NAME, O_RDONLY); }, 2},
        {"a pipe at the resource, read", "/volume1/s/@eaDir/a@DravResource", 'p',
         [] { return OpenStream(DRAV_EA_RESOURCE, O_RDONLY); }, 2},
        {"a pipe at the stream, read and written", kStream, 'p',
         [] { return OpenStream(DRAV_EA_STREAM_NAME, O_RDWR); }, 2},
        {"a pipe at the stream, created", kStream, 'p',
         [] { return OpenStream(DRAV_EA_STREAM_NAME, O_RDWR | O_CREAT); }, 0},
        {"a pipe as the AppleDouble file checked", "/volume1/s/._a", 'p',
         [] { return -DRAVEACheckADFile("/volume1/s/._a"); }, 3},
        {"a hard link at the stream, truncated", kStream, 'h',
         [] { return OpenStream(DRAV_EA_STREAM_NAME, O_RDWR | O_CREAT | O_TRUNC); }, 0},
        {"a hard link at the stream, written", kStream, 'h',
         [] { return OpenStream(DRAV_EA_STREAM_NAME, O_RDWR | O_CREAT); }, 0},
        {"a hard link at the stream, read", kStream, 'h',
         [] { return OpenStream(DRAV_EA_STREAM_NAME, O_RDONLY); }, 2},
        {"nobody's file at the stream, written", kStream, 'n',
         [] { return OpenStream(DRAV_EA_STREAM_NAME, O_WRONLY | O_CREAT); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Volume(-1);
        WriteFile(kRootFile, "root::0:0", 0600);
        WriteFile("/volume1/s/a", "file");
        MakeDirs("/volume1/s/@eaDir");
        switch (c.kind) {
            case 'p':
                ASSERT_EQ(mkfifo(c.at, 0666), 0);
                break;
            case 'h':
                ASSERT_EQ(link(kRootFile, c.at), 0);
                break;
            default:
                WriteFile(c.at, "nobody's");
                ASSERT_EQ(chown(c.at, 65534, 65534), 0);
        }
        EXPECT_EQ(testsupport::InChild([&] {
                      alarm(30);  // only a hang ever meets it
                      return c.call();
                  }),
                  c.want)
            << kHung << " is a call that hung";
        EXPECT_EQ(ReadFile(kRootFile), "root::0:0");
        struct stat st;
        ASSERT_EQ(stat(kRootFile, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        if (c.want == 0) {
            ASSERT_EQ(lstat(c.at, &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_nlink, 1u);
            EXPECT_EQ(st.st_uid, 0u);
        }
        umount("/volume1");
    }
}

// The ACL tool is given the folder it is to mark as the descriptor the walk
// made it through ("/proc/self/fd/N"), never as a path another account could
// lead elsewhere before the tool runs.
TEST(EAOps, TheAclToolIsGivenTheMadeFolderItself) {
    Volume(-1);
    testsupport::Appliance().StandIn("/usr/drav/bin/dravacltool",
                                     "printf '%s\\n' \"$2\" >> /tmp/acl-given");
    ASSERT_EQ(DRAVEAMkdir(1, "/volume1/s/d/@eaDir"), 0);
    const std::vector<std::string> given = testsupport::ReadLines("/tmp/acl-given");
    ASSERT_EQ(given.size(), 2u);
    for (const std::string &arg : given) EXPECT_TRUE(arg.starts_with("/proc/self/fd/")) << arg;
    EXPECT_EQ(testsupport::CallsOf("/usr/drav/bin/dravacltool"),
              (std::vector<std::vector<std::string>>{
                  {"/usr/drav/bin/dravacltool", "-set-eadir-acl", "/volume1/s/d"},
                  {"/usr/drav/bin/dravacltool", "-set-eadir-acl", "/volume1/s/d/@eaDir"}}));
}

TEST(EAOps, MkdirArgumentsAndTheInvisibleFolderOnHfs) {
    Volume(6);
    testsupport::LogCapture log;
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVEAMkdir(0, nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_TRUE(
        log.Has(".*Invaild Argument \\(\\(\\(void \\*\\)0\\) != szEADirPath\\)=\\[0\\]\n?"));
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVEAMkdir(1, "noslash"), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);

    ASSERT_EQ(DRAVEAMkdir(1, "/volume1/s/@eaDir/a"), 0);
    char info[32];
    ASSERT_EQ(getxattr("/volume1/s/@eaDir", "user.com.apple.FinderInfo", info, sizeof(info)), 32);
    std::string expected(32, '\0');
    expected[8] = 0x40;
    EXPECT_EQ(std::string(info, 32), expected);
    EXPECT_EQ(getxattr("/volume1/s/@eaDir/a", "user.com.apple.FinderInfo", info, sizeof(info)), 32);
}

TEST(EAOps, DirRemoveIfEmpty) {
    const struct {
        const char *what;
        std::vector<std::pair<std::string, std::string>> files = {};  // "" content: a directory
        const char *path;
        int result = 0;
        bool gone = false;
    } cases[] = {
        {.what = "empty", .path = "/volume1/s/@eaDir/a@DravEAStream", .gone = true},
        {.what = "a regular cover",
         .files = {{".cover", "c"}},
         .path = "/volume1/s/@eaDir",
         .gone = true},
        {.what = "another entry",
         .files = {{".cover", "c"}, {"b@DravEAStream", "x"}},
         .path = "/volume1/s/@eaDir/a",
         .result = -1},
        {.what = "a cover directory",
         .files = {{".cover", ""}},
         .path = "/volume1/s/@eaDir",
         .result = -1},
        {.what = "no @eaDir in the path", .path = "/volume1/s/a", .result = -1},
    };
    for (const auto &c : cases) {
        std::filesystem::remove_all("/volume1/s");
        MakeDirs("/volume1/s/@eaDir");
        for (const auto &[name, content] : c.files) {
            if (content.empty())
                MakeDirs("/volume1/s/@eaDir/" + name);
            else
                WriteFile("/volume1/s/@eaDir/" + name, content);
        }
        EXPECT_EQ(DRAVEADirRemoveIfEmpty(c.path), c.result) << c.what;
        EXPECT_EQ(!Exists("/volume1/s/@eaDir"), c.gone) << c.what;
    }
    std::filesystem::remove_all("/volume1/s/@eaDir");
    EXPECT_EQ(DRAVEADirRemoveIfEmpty("/volume1/s/@eaDir"), 0) << "missing";
}

TEST(EAOps, CheckAppleDoubleFile) {
    MakeDirs("/tmp/d");
    WriteFile("/tmp/d/a", "");
    WriteFile("/tmp/d/._a", kAD);
    WriteFile("/tmp/d/._b", kAD);
    WriteFile("/tmp/d/._c", "other bytes");
    WriteFile("/tmp/d/._", kAD);
    ASSERT_EQ(symlink("/nowhere", "/tmp/d/l"), 0);
    WriteFile("/tmp/d/._l", kAD);
    const struct {
        const char *path;
        int result;
    } cases[] = {
        {"/tmp/d/._a", 0},  {"/tmp/d/a", -2},  {"/tmp/d/._c", -3}, {"/tmp/d/._missing", -3},
        {"/tmp/d/._b", -4}, {"/tmp/d/._", -4}, {"/tmp/d/._l", 0},  // a dangling companion
        {"", -1},
    };
    for (const auto &c : cases) EXPECT_EQ(DRAVEACheckADFile(c.path), c.result) << c.path;
    EXPECT_EQ(DRAVEACheckADFile(nullptr), -1);
}

}  // namespace
