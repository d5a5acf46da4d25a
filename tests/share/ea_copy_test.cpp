// The conversion of AppleDouble files into the two-entry resource stream, the
// whole copy, and the names made safe for FAT.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drav_share.h"
#include "share/ea_test_files.h"
#include "support/files.h"
#include "support/log_capture.h"

using eatest::Be16;
using eatest::Be32;
using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Builds AppleDouble files byte by byte and checks what EACopyAdoubleV2 makes of them, then checks
// how CopyStrReplaceFATReservedChar cleans names. AppleDouble lays out the sources from Entry
// values, while TwoEntries spells out the expected result independently, so a layout mistake in
// one is not repeated by the other. The conversion tests share the path /tmp/._src, so a row has
// to write or remove that file before it calls the copy.
struct Entry {
    uint32_t id;
    std::string data;
};

// An AppleDouble file laid out by hand: header, descriptors, then each entry's
// data in order from offset at on.
std::string AppleDouble(uint32_t version, const std::string &filler,
                        const std::vector<Entry> &entries, uint32_t at) {
    // The header takes 4 + 4 + 16 + 2 = 26 bytes, provided filler is 16 bytes long. Each
    // descriptor adds 12, so two entries end at 50, three at 62 and thirteen at 182.
    std::string head = Be32(0x00051607) + Be32(version) + filler + Be16(entries.size());
    std::string body;
    for (const auto &e : entries) {
        // The offset is taken before the data is appended: with at = 50, a 32-byte Finder entry
        // gets offset 50 and the fork behind it 82.
        head += Be32(e.id) + Be32(at + body.size()) + Be32(e.data.size());
        body += e.data;
    }
    // Thirteen descriptors end at 182 and are padded with zeros up to 300. An offset smaller than
    // the descriptors need would cut them off here.
    head.resize(at, '\0');
    return head + body;
}

const std::string kFiller = "Mac OS X        ";
// 8 + 24 = 32 bytes, the length TwoEntries puts in its first descriptor. The tail is not zero, so
// a conversion that dropped or cleared it would show.
const std::string kFinder = std::string("TEXTttxt") + std::string(24, '\x01');
// 16 + 46 + 224 = 286 bytes. The zeros come from the counted constructor, since a plain literal
// would end at its first zero byte.
const std::string kBlankFork = std::string(16, '\0') +
                               "This resource fork intentionally left blank   " +
                               std::string(224, '\0');

// The two-entry stream the conversion writes.
std::string TwoEntries(const std::string &filler, const std::string &finder,
                       const std::string &fork) {
    // The fork's offset 82 is 50 + 32, so finder must be exactly 32 bytes. An empty fork keeps its
    // descriptor, with length 0.
    return Be32(0x00051607) + Be32(0x00020000) + filler + Be16(2) + Be32(9) + Be32(50) + Be32(32) +
           Be32(2) + Be32(82) + Be32(fork.size()) + finder + fork;
}

TEST(EACopy, AppleDoubleIntoTheTwoEntryForm) {
    const std::string fork = "resource fork bytes";
    std::vector<Entry> thirteen = {{1, "name"}, {9, kFinder}, {2, fork}};
    // Adds ids 3 to 8 and 10 to 13, ten entries to the three above. Id 9 is left out because a
    // second Finder entry would make the expected result ambiguous.
    for (uint32_t id = 3; thirteen.size() < 13; ++id)
        if (id != 9) thirteen.push_back({id, "x"});
    const struct {
        const char *what;
        std::string source;
        std::string result;
    } cases[] = {
        {"two entries", AppleDouble(0x00020000, kFiller, {{9, kFinder}, {2, fork}}, 50),
         TwoEntries(kFiller, kFinder, fork)},
        {"thirteen entries, data elsewhere",
         AppleDouble(0x00020000, "DRAVONIX        ", thirteen, 300),
         TwoEntries("DRAVONIX        ", kFinder, fork)},
        {"a blank fork counts as none",
         AppleDouble(0x00020000, kFiller, {{9, kFinder}, {2, kBlankFork}}, 50),
         TwoEntries(kFiller, kFinder, "")},
    };
    for (const auto &c : cases) {
        WriteFile("/tmp/._src", c.source);
        // Without this the mode check below could see the permissions of the file left by the row
        // before.
        unlink("/tmp/._dst");
        EXPECT_EQ(EACopyAdoubleV2("/tmp/._src", "/tmp/._dst", 1), 0) << c.what;
        EXPECT_EQ(ReadFile("/tmp/._dst"), c.result) << c.what;
        struct stat st;
        ASSERT_EQ(stat("/tmp/._dst", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0777u) << c.what;
    }
    // The whole copy keeps every byte.
    WriteFile("/tmp/._src", cases[1].source);
    // The thirteen-entry source is used because a conversion would visibly change it, by dropping
    // eleven entries and the padding.
    EXPECT_EQ(EACopyAdoubleV2("/tmp/._src", "/tmp/._whole", 2), 0);
    EXPECT_EQ(ReadFile("/tmp/._whole"), cases[1].source);
}

TEST(EACopy, AppleDoubleRefusals) {
    const std::string good = AppleDouble(0x00020000, kFiller, {{9, kFinder}, {2, "f"}}, 50);
    // Fields a row leaves out take the defaults: an empty source file, mode 0 and result 0. A
    // missing or an empty source therefore counts as success with nothing to copy, not as an
    // error.
    const struct {
        const char *what;
        std::string source = {};  // "-" no source file
        const char *dest;
        int mode = 0;
        int result = 0;
    } cases[] = {
        {.what = "custom icon", .source = good, .dest = "/tmp/._Icon\r", .result = -32},
        {.what = "custom icon any case",
         .source = good,
         .dest = "/tmp/._iCON\r",
         .mode = 3,
         .result = -32},
        {.what = "colon", .source = good, .dest = "/tmp/._a:b", .result = -33},
        {.what = "question mark", .source = good, .dest = "/tmp/._a?", .mode = 3, .result = -33},
        {.what = "version 1",
         .source = AppleDouble(0x00010000, kFiller, {{9, kFinder}}, 50),
         .dest = "/tmp/._d",
         .mode = 1,
         .result = -1},
        {.what = "another version",
         .source = AppleDouble(0x00030000, kFiller, {{9, kFinder}}, 50),
         .dest = "/tmp/._d",
         .mode = 1,
         .result = -1},
        {.what = "three entries",
         .source = AppleDouble(0x00020000, kFiller, {{9, kFinder}, {2, "f"}, {3, "x"}}, 62),
         .dest = "/tmp/._d",
         .mode = 1,
         .result = -5},
        {.what = "short header",
         .source = std::string("\x00\x05\x16\x07", 4),
         .dest = "/tmp/._d",
         .mode = 1,
         .result = -5},
        {.what = "missing source", .source = "-", .dest = "/tmp/._d", .mode = 1},
        {.what = "empty source", .dest = "/tmp/._d"},
        {.what = "an unknown mode", .source = good, .dest = "/tmp/._d", .mode = 4, .result = -1},
    };
    for (const auto &c : cases) {
        unlink("/tmp/._src");
        if (c.source != "-") WriteFile("/tmp/._src", c.source);
        testsupport::LogCapture log;
        EXPECT_EQ(EACopyAdoubleV2("/tmp/._src", c.dest, c.mode), c.result) << c.what;
        // Holds for the rows that return 0 as well: no source or an empty one must not create an
        // empty destination.
        EXPECT_FALSE(Exists(c.dest)) << c.what << ": nothing left";
        if (std::string(c.what) == "version 1") {
            EXPECT_TRUE(log.Has(".*Apple double v1 doens't support now")) << c.what;
        }
    }
    EXPECT_EQ(EACopyAdoubleV2(nullptr, "/tmp/._d", 1), -1);
    EXPECT_EQ(EACopyAdoubleV2("/tmp/._src", nullptr, 1), -1);
    // Mode 1 does not look at the name.
    WriteFile("/tmp/._src", good);
    // The same destination is refused with -33 in mode 0 above.
    EXPECT_EQ(EACopyAdoubleV2("/tmp/._src", "/tmp/._a:b", 1), 0);
}

TEST(EACopy, NamesSafeForFat) {
    // A trailing slash is dropped before the last component is chosen. The parent and the name are
    // joined with a slash of their own, which is why a name directly below the root comes out as
    // "//a-b".
    const struct {
        const char *path;
        const char *result;
    } cases[] = {
        {"/v/s/a:b?c", "/v/s/a-b-c"},
        {"/v/s:t/a*", "/v/s:t/a-"},  // only the last
                                     // component
        {"/v/s/x\"<>\\|\r\n", "/v/s/x-------"},
        {"/v/s/dir/", "/v/s/dir"},
        {"/a:b", "//a-b"},
    };
    for (const auto &c : cases) {
        char out[256];
        ASSERT_EQ(CopyStrReplaceFATReservedChar(c.path, out, sizeof(out)), 0) << c.path;
        EXPECT_EQ(std::string(out), c.result) << c.path;
    }
    // Six bytes hold five characters and the terminating zero, and the cut still returns 0, so a
    // caller cannot tell it from the result.
    char small[6];
    ASSERT_EQ(CopyStrReplaceFATReservedChar("/v/s/abc", small, sizeof(small)), 0);
    EXPECT_EQ(std::string(small), "/v/s/") << "cut to the room";
    const struct {
        const char *path;
        int cb;
    } refused[] = {{"/", 16}, {"relative", 16}, {nullptr, 16}, {"/a", 0}};
    for (const auto &c : refused) {
        char out[16];
        // Cleared so that the code set by one refusal cannot satisfy the check of the next.
        QLIBCErrSet(0);
        EXPECT_EQ(CopyStrReplaceFATReservedChar(c.path, out, c.cb), -1);
        EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    }
}

}  // namespace
