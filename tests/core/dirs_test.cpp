// Directories entered without following a link, on real directories of the
// sandbox: a link at the end, in the middle or to a directory beside it is
// refused with nothing made or changed where it leads; missing directories are
// made with exactly the mode asked, files in the way replaced only when asked,
// links never.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "support/files.h"

using testsupport::Exists;
using testsupport::ListTree;
using testsupport::MakeDirs;
using testsupport::ModeOf;
using testsupport::PlantLink;
using testsupport::WriteFile;

namespace {

// The directory a descriptor names, as the kernel tells it.
std::string PathOf(int fd) {
    char buf[4096];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), buf, sizeof(buf));
    return n < 0 ? "(none)" : std::string(buf, static_cast<size_t>(n));
}

// A directory a link may point at: its mode and entries must stay as they are.
struct Outside {
    Outside() {
        MakeDirs("/tmp/outside");
        WriteFile("/tmp/outside/kept", "x");
        EXPECT_EQ(chmod("/tmp/outside", 0750), 0);
    }
    void ExpectUntouched() const {
        EXPECT_EQ(ModeOf("/tmp/outside"), 0750u);
        EXPECT_EQ(ListTree("/tmp/outside"), std::vector<std::string>{"kept"});
    }
};

}  // namespace

TEST(DirsNoLink, ALinkAnywhereOnThePathIsRefused) {
    const Outside outside;
    MakeDirs("/tmp/root/inside");
    PlantLink("/tmp/outside", "/tmp/root/last");
    PlantLink("/tmp/outside", "/tmp/root/sub/mid");
    PlantLink("/tmp/root/inside", "/tmp/root/beside");
    WriteFile("/tmp/root/file", "a file");
    const qlibc::dirs::Make make{.mode = 0777, .replaceFile = true};
    struct Row {
        const char *path;
        int err;
    } rows[] = {
        {"/tmp/root/last", ELOOP},        {"/tmp/root/last/new", ELOOP},
        {"/tmp/root/sub/mid/new", ELOOP}, {"/tmp/root/sub/mid/new/deeper", ELOOP},
        {"/tmp/root/beside", ELOOP},      {"/tmp/root/beside/new", ELOOP},
        {"/tmp/root/../outside", EINVAL}, {"/tmp/root/./inside", EINVAL},
        {"tmp/root/inside", EINVAL},      {"", EINVAL},
    };
    for (const Row &row : rows) {
        for (const qlibc::dirs::Make *m :
             {static_cast<const qlibc::dirs::Make *>(nullptr), &make}) {
            SCOPED_TRACE(std::string(row.path) + (m != nullptr ? " making" : ""));
            errno = 0;
            EXPECT_EQ(qlibc::dirs::OpenPath(row.path, m), -1);
            EXPECT_EQ(errno, row.err);
            qlibc::Fd parent;
            std::string name;
            if (std::string(row.path).find("/new") != std::string::npos) {
                EXPECT_FALSE(qlibc::dirs::OpenParent(row.path, &parent, &name, m));
                EXPECT_EQ(errno, row.err);
            }
            outside.ExpectUntouched();
            EXPECT_EQ(ListTree("/tmp/root/inside"), std::vector<std::string>{});
        }
    }
    // The links themselves stay: a walk never removes one, even when it may
    // replace files.
    EXPECT_EQ(testsupport::LinkOf("/tmp/root/last"), "/tmp/outside");
    EXPECT_EQ(testsupport::LinkOf("/tmp/root/beside"), "/tmp/root/inside");
    // A file in the way is no directory: refused, or replaced when asked.
    errno = 0;
    EXPECT_EQ(qlibc::dirs::OpenPath("/tmp/root/file/new"), -1);
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(qlibc::dirs::OpenPath("/tmp/root/missing"), -1);
    EXPECT_EQ(errno, ENOENT);
    qlibc::Fd made(qlibc::dirs::OpenPath("/tmp/root/file/new", &make));
    ASSERT_TRUE(made.Ok());
    EXPECT_EQ(PathOf(made.Get()), "/tmp/root/file/new");
}

TEST(DirsNoLink, MissingDirectoriesAreMadeWithTheModeAndOwnerAsked) {
    const mode_t old = umask(077);
    const qlibc::dirs::Make make{.mode = 0751, .uid = 1024, .gid = 100};
    qlibc::Fd fd(qlibc::dirs::OpenPath("/tmp/made//a/b/", &make));
    umask(old);
    ASSERT_TRUE(fd.Ok());
    EXPECT_EQ(PathOf(fd.Get()), "/tmp/made/a/b");
    for (const char *dir : {"/tmp/made", "/tmp/made/a", "/tmp/made/a/b"}) {
        SCOPED_TRACE(dir);
        struct stat st = {};
        ASSERT_EQ(lstat(dir, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0751u) << "whatever the umask";
        EXPECT_EQ(st.st_uid, 1024u);
        EXPECT_EQ(st.st_gid, 100u);
    }
    // What is there already keeps its mode and owner.
    ASSERT_EQ(chmod("/tmp/made/a", 0700), 0);
    qlibc::Fd again(qlibc::dirs::OpenPath("/tmp/made/a/b/c", &make));
    ASSERT_TRUE(again.Ok());
    EXPECT_EQ(ModeOf("/tmp/made/a"), 0700u);
    EXPECT_EQ(ModeOf("/tmp/made/a/b/c"), 0751u);
    // Or, when asked, as mkdir(2) alone makes it.
    const mode_t before = umask(027);
    const qlibc::dirs::Make umasked{.mode = 0777, .umasked = true};
    qlibc::Fd plain(qlibc::dirs::OpenPath("/tmp/made/plain", &umasked));
    umask(before);
    ASSERT_TRUE(plain.Ok());
    EXPECT_EQ(ModeOf("/tmp/made/plain"), 0750u);

    // The parent of a path and its last name, for calls on the entry itself.
    qlibc::Fd parent;
    std::string name;
    ASSERT_TRUE(qlibc::dirs::OpenParent("/tmp/made/a/b/new/", &parent, &name));
    EXPECT_EQ(PathOf(parent.Get()), "/tmp/made/a/b");
    EXPECT_EQ(name, "new");
    EXPECT_EQ(qlibc::dirs::KindAt(parent.Get(), name.c_str()), qlibc::dirs::Kind::kMissing);
    EXPECT_EQ(qlibc::dirs::KindAt(parent.Get(), "c"), qlibc::dirs::Kind::kDir);
    EXPECT_FALSE(Exists("/tmp/made/a/b/new"));
    for (const char *bad : {"/", "/tmp/made/..", "/tmp/made/."}) {
        errno = 0;
        EXPECT_FALSE(qlibc::dirs::OpenParent(bad, &parent, &name)) << bad;
        EXPECT_EQ(errno, EINVAL) << bad;
    }
    qlibc::Fd top;
    ASSERT_TRUE(qlibc::dirs::OpenParent("/tmp", &top, &name));
    EXPECT_EQ(PathOf(top.Get()), "/");
    EXPECT_EQ(name, "tmp");
}

TEST(DirsNoLink, EntriesOfADirectory) {
    MakeDirs("/tmp/entries/dir");
    WriteFile("/tmp/entries/file", "x");
    PlantLink("/tmp/entries/dir", "/tmp/entries/link");
    qlibc::Fd dir(open("/tmp/entries", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir.Ok());
    using qlibc::dirs::Kind;
    const struct Row {
        const char *name;
        Kind kind;
        int err;  // of OpenEntry, 0 when it opens
    } rows[] = {
        {"dir", Kind::kDir, 0},       {"file", Kind::kOther, ENOTDIR},
        {"link", Kind::kLink, ELOOP}, {"missing", Kind::kMissing, ENOENT},
        {"..", Kind::kDir, EINVAL},   {"dir/", Kind::kDir, EINVAL},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(qlibc::dirs::KindAt(dir.Get(), row.name), row.kind);
        errno = 0;
        qlibc::Fd fd(qlibc::dirs::OpenEntry(dir.Get(), row.name));
        EXPECT_EQ(fd.Ok(), row.err == 0);
        if (row.err != 0) {
            EXPECT_EQ(errno, row.err);
        }
    }
    const qlibc::dirs::Make replace{.mode = 0700, .replaceFile = true};
    errno = 0;
    EXPECT_EQ(qlibc::dirs::OpenEntry(dir.Get(), "link", &replace), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_EQ(qlibc::dirs::KindAt(dir.Get(), "link"), Kind::kLink) << "a link is never removed";
    qlibc::Fd replaced(qlibc::dirs::OpenEntry(dir.Get(), "file", &replace));
    ASSERT_TRUE(replaced.Ok());
    EXPECT_EQ(ModeOf("/tmp/entries/file"), 0700u);
}
