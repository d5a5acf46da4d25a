// Native extended attributes: the system's calls with "user." names, and the
// resource fork's own file, reached through the machine fixture's HFS+ stand-in.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "drav_share.h"
#include "support/files.h"
#include "support/log_capture.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Checks the wrappers DRAVEAXattrEnum, DRAVEAXattrGet and DRAVEAXattrSet against real files in
// /tmp. Ordinary names go to the system's extended attributes, so sizes, write flags and errno
// follow those calls. The name held here is routed to a separate file instead, which the fixture
// places at the path plus ".rsrc". Failures show in two places, errno and QLIBCErrGet(), and the
// tests clear the latter before a call where an old code could mislead.
constexpr const char kFork[] = "com.apple.ResourceFork";

// Returns the names sorted, so expected lists must be written in alphabetical order; the call's
// own result goes out through pResult. On a failed call the names may be empty too, so callers
// check both.
std::vector<std::string> Names(const char *szPath, int *pResult) {
    qlibc::SzListPtr list(QLIBCSzListAlloc(64));
    *pResult = DRAVEAXattrEnum(szPath, qlibc::InOut(list));
    std::vector<std::string> out;
    for (int i = 0; i < list->nItem; ++i) out.emplace_back(QLIBCSzListGet(list.get(), i));
    std::sort(out.begin(), out.end());  // the system's order is its own
    return out;
}

TEST(EAXattr, UserNamesThroughTheSystemCalls) {
    WriteFile("/tmp/f", "data");
    WriteFile("/tmp/bare", "");
    int r = -1;
    EXPECT_EQ(Names("/tmp/bare", &r), std::vector<std::string>{});
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Names("/tmp/missing", &r), std::vector<std::string>{});
    EXPECT_EQ(r, 0) << "a missing path lists nothing";

    const std::string big(1000, 'v');
    ASSERT_EQ(DRAVEAXattrSet("/tmp/f", "user.one", "1", 1, 0), 0);
    ASSERT_EQ(DRAVEAXattrSet("/tmp/f", "user.big", big.data(), static_cast<int>(big.size()), 0), 0);
    // An empty value is still an attribute: it is listed, and reading it gives 0, where a name
    // that was not set gives -1 with ENODATA.
    ASSERT_EQ(DRAVEAXattrSet("/tmp/f", "user.empty", "", 0, 0), 0);
    auto names = Names("/tmp/f", &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(names, (std::vector<std::string>{"user.big", "user.empty", "user.one"}));

    EXPECT_EQ(DRAVEAXattrGet("/tmp/f", "user.big", nullptr, 0), 1000) << "size 0 asks the length";
    std::string buf(1000, '\0');
    // One byte short of the 1000 stored is an error, not a cut-off value. The exact size is
    // enough, as no room for a terminating zero is needed.
    EXPECT_EQ(DRAVEAXattrGet("/tmp/f", "user.big", buf.data(), 999), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(DRAVEAXattrGet("/tmp/f", "user.big", buf.data(), 1000), 1000);
    EXPECT_EQ(buf, big);
    EXPECT_EQ(DRAVEAXattrGet("/tmp/f", "user.empty", buf.data(), 10), 0);
    EXPECT_EQ(DRAVEAXattrGet("/tmp/f", "user.none", buf.data(), 10), -1);
    EXPECT_EQ(errno, ENODATA);

    // The write flags are the system's.
    const struct {
        const char *name;
        int flags;
        int result;
        int err;
    } writes[] = {
        {"user.one", XATTR_CREATE, -1, EEXIST},
        {"user.new", XATTR_REPLACE, -1, ENODATA},
        {"user.one", XATTR_REPLACE, 0, 0},
        {"user.new", XATTR_CREATE, 0, 0},
        {"user.new", 0, 0, 0},
    };
    // The rows build on each other, so their order matters: user.new must be absent for the second
    // row to fail, is created by the fourth and overwritten by the fifth.
    for (const auto &w : writes) {
        errno = 0;
        EXPECT_EQ(DRAVEAXattrSet("/tmp/f", w.name, "22", 2, w.flags), w.result)
            << w.name << " " << w.flags;
        // errno is checked after a failure only, since a successful call need not leave it at 0.
        if (w.result != 0) {
            EXPECT_EQ(errno, w.err) << w.name << " " << w.flags;
        }
    }
    EXPECT_EQ(DRAVEAXattrGet("/tmp/f", "user.one", buf.data(), 10), 2);
    // The read fills just two bytes; the rest of buf still holds the 'v's of the large value.
    EXPECT_EQ(buf.substr(0, 2), "22");
}

// Each case breaks one argument and expects the failed condition word for word in the log. Some
// conditions show NULL and others its expansion ((void *)0), so the strings must copy the logged
// form. The calls get a pointer to a real list, a pointer to a null list and a buffer, and use
// what they need.
TEST(EAXattr, ArgumentChecks) {
    WriteFile("/tmp/f", "data");
    char buf[4];
    qlibc::SzListPtr list(QLIBCSzListAlloc(16));
    QLIBSZLIST *raw = list.get();
    QLIBSZLIST *none = nullptr;
    const struct {
        const char *check;
        int (*call)(QLIBSZLIST **, QLIBSZLIST **, char *);
    } cases[] = {
        {"((void *)0) != szPath",
         [](QLIBSZLIST **l, QLIBSZLIST **, char *) { return DRAVEAXattrEnum(nullptr, l); }},
        {"((void *)0) != ppList",
         [](QLIBSZLIST **, QLIBSZLIST **, char *) { return DRAVEAXattrEnum("/tmp/f", nullptr); }},
        {"NULL != *ppList",
         [](QLIBSZLIST **, QLIBSZLIST **n, char *) { return DRAVEAXattrEnum("/tmp/f", n); }},
        {"((void *)0) != szPath",
         [](QLIBSZLIST **, QLIBSZLIST **, char *b) { return DRAVEAXattrGet(nullptr, "a", b, 4); }},
        {"((void *)0) != szName", [](QLIBSZLIST **, QLIBSZLIST **,
                                     char *b) { return DRAVEAXattrGet("/tmp/f", nullptr, b, 4); }},
        {"((0 < cbValue && NULL != szValue) || 0 == cbValue)",
         [](QLIBSZLIST **, QLIBSZLIST **, char *) {
             return DRAVEAXattrGet("/tmp/f", "user.a", nullptr, 4);
         }},
        {"((0 < cbValue && NULL != szValue) || 0 == cbValue)",
         [](QLIBSZLIST **, QLIBSZLIST **, char *b) {
             // A size of -1 fails both halves of the condition even with a good buffer. A null
             // buffer is refused only with a positive size; with 0 it asks for the length.
             return DRAVEAXattrGet("/tmp/f", "user.a", b, -1);
         }},
        {"((void *)0) != szName",
         [](QLIBSZLIST **, QLIBSZLIST **, char *b) {
             return DRAVEAXattrSet("/tmp/f", nullptr, b, 1, 0);
         }},
        {"((void *)0) != szValue",
         [](QLIBSZLIST **, QLIBSZLIST **, char *) {
             // Setting is stricter than getting: a null value is refused even at length 0, so an
             // empty attribute has to be written with "".
             return DRAVEAXattrSet("/tmp/f", "user.a", nullptr, 0, 0);
         }},
        {"0 <= cbValue", [](QLIBSZLIST **, QLIBSZLIST **,
                            char *b) { return DRAVEAXattrSet("/tmp/f", "user.a", b, -1, 0); }},
    };
    for (const auto &c : cases) {
        testsupport::LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(c.call(&raw, &none, buf), -1) << c.check;
        EXPECT_EQ(QLIBCErrGet(), 0x0D00) << c.check;
        std::string text = c.check;
        std::string pattern;
        for (char ch : text) {
            // The condition goes into a regular expression, so its special characters are escaped:
            // "*ppList" becomes "\*ppList". A new condition with a character outside this set,
            // such as "+" or "?", needs it added.
            if (std::string("()*.|[]\\").find(ch) != std::string::npos) pattern += '\\';
            pattern += ch;
        }
        // "Invaild" is the spelling the log is expected to have; correcting it here alone would
        // break the match.
        EXPECT_TRUE(log.Has(".*Invaild Argument \\(" + pattern + "\\)=\\[0\\]\n?")) << c.check;
    }
}

TEST(EAXattr, ResourceForkFileAndFinderInfoUnderTheFixture) {
    testsupport::MakeDirs("/.machine-fixture");
    testsupport::MakeDirs("/tmp/dir");
    WriteFile("/tmp/f", "data", 0644);
    char buf[64];

    // No fork file: -1 without a code.
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVEAXattrGet("/tmp/f", kFork, buf, sizeof(buf)), -1);
    EXPECT_EQ(QLIBCErrGet(), 0);
    // An empty fork counts as none.
    WriteFile("/tmp/f.rsrc", "");
    EXPECT_EQ(DRAVEAXattrGet("/tmp/f", kFork, buf, sizeof(buf)), -1);
    EXPECT_EQ(errno, ENODATA);
    EXPECT_EQ(QLIBCErrGet(), 0x0700);
    EXPECT_EQ(DRAVEAXattrSet("/tmp/f", kFork, "x", 1, XATTR_REPLACE), -1);
    EXPECT_EQ(errno, ENODATA);

    // XATTR_CREATE succeeds although /tmp/f.rsrc exists, because the file is empty. Once it holds
    // ten bytes, the same flag fails below with EEXIST.
    ASSERT_EQ(DRAVEAXattrSet("/tmp/f", kFork, "fork bytes", 10, XATTR_CREATE), 0);
    EXPECT_EQ(ReadFile("/tmp/f.rsrc"), "fork bytes");
    EXPECT_EQ(DRAVEAXattrGet("/tmp/f", kFork, nullptr, 0), 10);
    EXPECT_EQ(DRAVEAXattrGet("/tmp/f", kFork, buf, 9), -1);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(QLIBCErrGet(), 0xBF00);
    EXPECT_EQ(DRAVEAXattrGet("/tmp/f", kFork, buf, sizeof(buf)), 10);
    EXPECT_EQ(std::string(buf, 10), "fork bytes");
    EXPECT_EQ(DRAVEAXattrSet("/tmp/f", kFork, "again", 5, XATTR_CREATE), -1);
    EXPECT_EQ(errno, EEXIST);
    ASSERT_EQ(DRAVEAXattrSet("/tmp/f", kFork, "short", 5, 0), 0);
    // Writing five bytes over "fork bytes" without cutting the file would leave "shortbytes".
    EXPECT_EQ(ReadFile("/tmp/f.rsrc"), "short") << "a shorter value leaves a shorter fork";

    struct stat st;
    ASSERT_EQ(stat("/tmp/f", &st), 0);
    // The mode is checked after two successful writes, so a permission added for the fork access
    // and not removed would show against the 0644 given at creation.
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "the execute permission is taken back";

    // Directories have no fork; a missing path is no fork either.
    const struct {
        const char *path;
        int code;
    } none[] = {{"/tmp/dir", 0x0700}, {"/tmp/missing", 0x0700}};
    for (const auto &c : none) {
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVEAXattrGet(c.path, kFork, buf, sizeof(buf)), -1) << c.path;
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.path;
    }
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVEAXattrSet("/tmp/dir", kFork, "x", 1, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0700);

    // Names without a namespace live under "user." and list back as given.
    char info[32] = {};
    // Byte 8 is the high byte of the big-endian Finder flags, so 0x40 here stands for 0x4000, the
    // invisible flag.
    info[8] = 0x40;
    ASSERT_EQ(DRAVEAXattrSet("/tmp/f", "com.apple.FinderInfo", info, 32, 0), 0);
    // Reads past the wrapper with the system's own call, to show that the stored name has "user."
    // in front.
    EXPECT_EQ(getxattr("/tmp/f", "user.com.apple.FinderInfo", buf, sizeof(buf)), 32);
    EXPECT_EQ(buf[8], 0x40);
    ASSERT_EQ(DRAVEAXattrSet("/tmp/f", "user.plain", "p", 1, 0), 0);
    int r = -1;
    // "user.plain" keeps the prefix it was given, while com.apple.FinderInfo comes back without
    // one. The fork still holds "short" but is not listed.
    EXPECT_EQ(Names("/tmp/f", &r),
              (std::vector<std::string>{"com.apple.FinderInfo", "user.plain"}));
    EXPECT_EQ(DRAVEAXattrGet("/tmp/f", "com.apple.FinderInfo", buf, sizeof(buf)), 32);
}

}  // namespace
