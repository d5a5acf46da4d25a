#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/owners.h"
#include "support/files.h"

namespace {

// A field of 8 bytes inside a larger buffer, so that a write past it shows.
struct Field {
    char bytes[12];
    Field() { memset(bytes, '#', sizeof(bytes)); }
    std::string Text() const { return std::string(bytes, strnlen(bytes, 8)); }
    bool GuardIntact() const { return memcmp(bytes + 8, "####", 4) == 0; }
};

// A descriptor number that nothing holds: closing it fails with EBADF.
int ClosedNumber() {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    (void)close(fd);
    return fd;
}

// A stream whose close fails with EIO, counting the closes.
int g_cookieCloses = 0;
FILE *FailingCloseStream() {
    cookie_io_functions_t io = {};
    io.close = [](void *) {
        ++g_cookieCloses;
        errno = EIO;
        return -1;
    };
    return fopencookie(nullptr, "r", io);
}

}  // namespace

TEST(FixedCopy, WholeFailsUntouchedAndCutKeepsWhatFits) {
    struct Case {
        const char *src;
        bool whole;        // CopyWhole's result (and CopyCut's)
        const char *kept;  // what CopyCut leaves in the field
    };
    const Case cases[] = {
        {"", true, ""},
        {"abc", true, "abc"},
        {"abcdefg", true, "abcdefg"},    // seven bytes and the NUL fill the field
        {"abcdefgh", false, "abcdefg"},  // one too many
        {"abcdefghijk", false, "abcdefg"},
    };
    for (const auto &c : cases) {
        Field whole;
        memcpy(whole.bytes, "old", 4);
        EXPECT_EQ(qlibc::CopyWhole(whole.bytes, 8, c.src), c.whole) << c.src;
        // A text that does not fit leaves the field as it was: no cut name.
        EXPECT_EQ(whole.Text(), c.whole ? c.src : "old") << c.src;
        EXPECT_TRUE(whole.GuardIntact()) << c.src;

        Field cut;
        EXPECT_EQ(qlibc::CopyCut(cut.bytes, 8, c.src), c.whole) << c.src;
        EXPECT_EQ(cut.Text(), c.kept) << c.src;
        EXPECT_TRUE(cut.GuardIntact()) << c.src;
    }

    // The array forms take the field's size from its type.
    char field[4];
    EXPECT_FALSE(qlibc::CopyWhole(field, "four"));
    EXPECT_TRUE(qlibc::CopyWhole(field, "two"));
    EXPECT_STREQ(field, "two");
    EXPECT_FALSE(qlibc::CopyCut(field, "four"));
    EXPECT_STREQ(field, "fou");

    // An empty view with no text behind it copies nothing and ends the field.
    Field viewCut, viewWhole;
    EXPECT_TRUE(qlibc::CopyCut(viewCut.bytes, 8, std::string_view{}));
    EXPECT_EQ(viewCut.Text(), "");
    EXPECT_TRUE(qlibc::CopyWhole(viewWhole.bytes, 8, std::string_view{}));
    EXPECT_EQ(viewWhole.Text(), "");

    // A field of no bytes is never written.
    Field none;
    EXPECT_FALSE(qlibc::CopyCut(none.bytes, 0, "x"));
    EXPECT_EQ(none.bytes[0], '#');
}

TEST(Owners, InOutFollowsABlockThatMovesAsItGrows) {
    // The list starts small and moves many times; the owner must free the last
    // block, once (the sanitized build reports a stale or a double free).
    qlibc::SzListPtr list(QLIBCSzListAlloc(16));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 500; ++i)
        ASSERT_GE(QLIBCSzListPush(qlibc::InOut(list), std::to_string(i).c_str()), 0);
    ASSERT_EQ(list->nItem, 500);
    EXPECT_STREQ(QLIBCSzListGet(list.get(), 0), "0");
    EXPECT_STREQ(QLIBCSzListGet(list.get(), 499), "499");

    qlibc::SzHashPtr hash(QLIBCSzHashAlloc(16));
    ASSERT_NE(hash, nullptr);
    for (int i = 0; i < 300; ++i) {
        std::string key = "k" + std::to_string(i);
        ASSERT_GE(QLIBCSzHashSetValue(qlibc::InOut(hash), key.c_str(), "v"), 0);
    }
    EXPECT_EQ(hash->nItem, 300);
    EXPECT_STREQ(QLIBCSzHashGetValue(hash.get(), "k299"), "v");
}

TEST(Owners, DescriptorAndGlobReleaseOnce) {
    testsupport::WriteFile("/tmp/owners/a.conf", "");
    testsupport::WriteFile("/tmp/owners/b.conf", "");
    int fd;
    {
        qlibc::Fd owned(open("/tmp/owners/a.conf", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(owned.Ok());
        fd = owned.Get();
        EXPECT_NE(fcntl(fd, F_GETFD), -1);
    }
    errno = 0;
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
    EXPECT_FALSE(qlibc::Fd().Ok());  // an empty owner closes nothing

    // A second run releases the first result before it fills the owner again.
    qlibc::Glob g;
    ASSERT_EQ(g.Run("/tmp/owners/*.conf"), 0);
    ASSERT_EQ(g.Count(), 2u);
    EXPECT_STREQ(g.Path(1), "/tmp/owners/b.conf");
    EXPECT_EQ(g.Run("/tmp/owners/*.none"), GLOB_NOMATCH);
    EXPECT_EQ(g.Count(), 0u);
    ASSERT_EQ(g.Run("/tmp/owners/a*"), 0);
    EXPECT_EQ(g.Count(), 1u);
}

TEST(Owners, AReleaseKeepsTheErrnoOfTheFailureBeforeIt) {
    // A failing close at the end of the owner's scope leaves the caller's errno.
    errno = ENOSPC;
    { qlibc::Fd gone(ClosedNumber()); }
    EXPECT_EQ(errno, ENOSPC);

    // Reset with a failed open: errno is the open's, not the old descriptor's close.
    qlibc::Fd held(ClosedNumber());
    held.Reset(open("/tmp/owners/none", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(held.Ok());
    EXPECT_EQ(errno, ENOENT);

    g_cookieCloses = 0;
    errno = ENOSPC;
    { qlibc::FilePtr fp(FailingCloseStream()); }
    EXPECT_EQ(g_cookieCloses, 1);
    EXPECT_EQ(errno, ENOSPC);

    qlibc::FilePtr fp(FailingCloseStream());
    fp.reset(fopen("/tmp/owners/none", "re"));
    EXPECT_EQ(g_cookieCloses, 2);
    EXPECT_EQ(fp, nullptr);
    EXPECT_EQ(errno, ENOENT);
}
