// Attribute stream files: the bytes each write leaves against files laid out by
// hand, what the write flags allow, positions inside a value, the resource fork
// on the move, the record lock between processes, the copy of every attribute
// and damaged files, which are refused without harm.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "drav_share.h"
#include "share/ea_test_files.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"

using eatest::Hex;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// The tests share this path, so each lays down its own content before it opens the file.
constexpr const char *kFile = "/tmp/file@DravEAStream";

struct Attr {
    std::string name, value;
    // Lets whole attribute lists be compared with one EXPECT_EQ, order included.
    bool operator==(const Attr &) const = default;
};
// Used in failure messages; the brackets make an empty value or trailing blanks visible.
std::ostream &operator<<(std::ostream &os, const Attr &a) {
    return os << a.name << "=[" << a.value << "]";
}

// Every attribute of the file in table order, read through a shared open.
std::vector<Attr> Attrs(const std::string &path) {
    // Declared before the handle and so destroyed after it: closing the handle releases its lock
    // through this descriptor, which has to be open still.
    qlibc::Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    drav::EAStreamPtr stream(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_READ));
    EXPECT_NE(stream, nullptr) << path;
    std::vector<Attr> out;
    // The function returns a value, so it cannot use ASSERT; the failure is recorded above and an
    // empty list goes back.
    if (stream == nullptr) return out;
    for (int i = 0; i < stream->header.numAttrs; ++i) {
        const DRAV_EA_ENTRY &e = stream->pEntries[i];
        std::string value(e.length, '\0');
        // Entry offsets count from the start of the file, not from the data area, and pread leaves
        // the descriptor's position alone.
        EXPECT_EQ(pread(fd.Get(), value.data(), e.length, e.offset), ssize_t(e.length));
        out.push_back({e.szName, value});
    }
    return out;
}

// A descriptor's words by value: in the header they are not 4-byte aligned, so
// no reference is bound to them.
using DescriptorWords = std::array<uint32_t, 3>;
DescriptorWords Words(const DRAV_EA_DESCRIPTOR &d) {
    // The first descriptor starts at byte 26 of the header, two past a multiple of four, and the
    // words are copied out one by one.
    return {d.id, d.offset, d.length};
}

// One write through an exclusive open of the file: what DRAVEASWrite gave.
int Write(const std::string &path, const std::string &name, const std::string &value,
          uint32_t position = 0, int flags = 0) {
    // The file is created when it is missing. Descriptor and handle live for this one call, so a
    // series of writes also tests that each one left a file that opens again.
    qlibc::Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    drav::EAStreamPtr stream(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE));
    // A number of its own, to tell a failed open from the -1 of a refused write.
    if (stream == nullptr) return -100;
    return DRAVEASWrite(stream.get(), name.c_str(), value.data(),
                        static_cast<uint32_t>(value.size()), position, flags);
}

// One call of Write. Position and flags have no defaults, so each step in a table spells them out.
struct Step {
    std::string name, value;
    uint32_t position;
    int flags;
};

// A file holding the attributes, written one after the other into an empty file.
void Make(const std::string &path, const std::vector<Attr> &attrs) {
    // The file is emptied first, so an empty list leaves an empty file. A failed ASSERT here ends
    // just this helper, and the calling test goes on.
    WriteFile(path, "");
    for (const Attr &a : attrs) ASSERT_EQ(Write(path, a.name, a.value), int(a.value.size())) << a;
}

// In the second row "Ann" becomes "Bob", the same length, and still moves behind "title" and
// "lang". Only a value that is already last is changed where it stands, as PositionsInsideAValue
// shows.
TEST(EAStream, WritesLeaveTheseBytes) {
    const struct {
        const char *what;
        std::string start;
        std::vector<Step> steps;
        std::string golden;
    } cases[] = {
        {"the first attribute of an empty file",
         "",
         {{"author", "Ann", 0, 0}},
         Hex("one_attribute.hex")},
        {"a changed attribute that is not the last moves to the end",
         "",
         {{"author", "Ann", 0, 0},
          {"title", "Notes", 0, 0},
          {"lang", "en", 0, 0},
          {"author", "Bob", 0, DRAV_EAS_REPLACE}},
         Hex("changed_moves_to_end.hex")},
        {"the fork of a Finder-info-only file moves from 82",
         Hex("finder_info_only.hex"),
         {{"author", "Ann", 0, 0}},
         Hex("finder_info_only_written.hex")},
    };
    for (const auto &c : cases) {
        // The start bytes are laid down once per row; the steps then build on each other's result.
        WriteFile(kFile, c.start);
        for (const Step &s : c.steps)
            ASSERT_EQ(Write(kFile, s.name, s.value, s.position, s.flags), int(s.value.size()))
                << c.what << ": " << s.name;
        EXPECT_EQ(ReadFile(kFile), c.golden) << c.what;
    }
    // The handle after the first write of an empty file says what the file does.
    WriteFile(kFile, "");
    qlibc::Fd fd(open(kFile, O_RDWR | O_CLOEXEC));
    drav::EAStreamPtr stream(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE));
    ASSERT_NE(stream, nullptr);
    // Here the handle stays open, so its numbers come from the write itself and not from reading
    // the file again.
    ASSERT_EQ(DRAVEASWrite(stream.get(), "author", "Ann", 3, 0, 0), 3);
    const DRAV_EA_HEADER &h = stream->header;
    // The header takes 120 bytes. The entry takes 11 fixed bytes and 7 for "author" with its NUL,
    // 18 in all, rounded up to a multiple of four: 20. The values therefore start at 140.
    EXPECT_EQ(h.dataStart, 140u);
    EXPECT_EQ(h.totalSize, 143u);
    // Once there are attributes, the Finder-info entry spans everything from 50 to the end of the
    // values: 143 - 50 = 93. The empty fork follows at 143.
    EXPECT_EQ(Words(h.descriptors[0]), (DescriptorWords{9, 50, 93}));
    EXPECT_EQ(Words(h.descriptors[1]), (DescriptorWords{2, 143, 0}));
    EXPECT_EQ(stream->pEntries[0].offset, 140u);
    // The stored length counts the NUL: six letters and one.
    EXPECT_EQ(stream->pEntries[0].nameLength, 7);
}

TEST(EAStream, AnEmptyFileStaysEmptyUntilWritten) {
    WriteFile(kFile, "");
    qlibc::Fd fd(open(kFile, O_RDWR | O_CLOEXEC));
    // A raw pointer, because the result of the close is checked below; an owner would close the
    // handle by itself.
    DRAV_EA_STREAM *stream = DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE);
    ASSERT_NE(stream, nullptr);
    const DRAV_EA_HEADER &h = stream->header;
    EXPECT_EQ(h.magic, 0x00051607u);
    EXPECT_EQ(h.version, 0x00020000u);
    // The filler has 16 bytes and no NUL, so the length is given.
    EXPECT_EQ(std::string(h.filler, 16), "Mac OS X        ");
    EXPECT_EQ(h.numDescriptors, 2);
    // Without attributes this entry covers just the 32 bytes of Finder information, and the fork
    // stands at 50 + 32 = 82.
    EXPECT_EQ(Words(h.descriptors[0]), (DescriptorWords{9, 50, 32}));
    EXPECT_EQ(Words(h.descriptors[1]), (DescriptorWords{2, 82, 0}));
    EXPECT_EQ(h.tag, 0x41545452u);
    EXPECT_EQ(h.dataStart, 120u);
    EXPECT_EQ(h.numAttrs, 0);
    // Slots are set aside ahead of use: five of them with no attribute in the table.
    EXPECT_EQ(stream->cSlots, 5);
    EXPECT_EQ(stream->lockMode, DRAV_EAS_LOCK_WRITE);
    EXPECT_EQ(DRAVEASClose(stream), 0);
    // Open and close built the header in memory only. The file gets its first bytes from a write.
    EXPECT_EQ(ReadFile(kFile), "");

    // A valid file without an attribute table counts as 0, like an empty file; -1 is kept for
    // failures.
    const struct {
        std::string bytes;
        int count;
    } counts[] = {{"", 0},
                  {Hex("finder_info_only.hex"), 0},
                  {Hex("one_attribute.hex"), 1},
                  {Hex("changed_moves_to_end.hex"), 3}};
    for (const auto &c : counts) {
        WriteFile(kFile, c.bytes);
        // Counting needs no more than read access.
        qlibc::Fd rd(open(kFile, O_RDONLY | O_CLOEXEC));
        EXPECT_EQ(DRAVEASEntryCountGet(rd.Get()), c.count) << c.bytes.size();
    }
}

namespace {

// The file's first 120 bytes as the handle holds them: each number of the header
// (at its offset in the file, 2 or 4 bytes) in host order, the filler, Finder
// information, padding and reserved bytes as they are.
std::string HostOrderImage(const std::string &file) {
    // Starts from the raw bytes and swaps the numbers in place, so whatever the table below does
    // not name stays as the file has it.
    std::string image = file.substr(0, 120);
    const struct {
        // The gaps in the list are the byte fields: 8 to 23 the filler, 50 to 83 Finder
        // information and padding, 104 to 115 the reserved bytes.
        size_t at, width;
    } numbers[] = {{0, 4},  {4, 4},  {24, 2}, {26, 4}, {30, 4}, {34, 4},  {38, 4},  {42, 4},
                   {46, 4}, {84, 4}, {88, 4}, {92, 4}, {96, 4}, {100, 4}, {116, 2}, {118, 2}};
    for (const auto &n : numbers) {
        // Unsigned, because a byte such as 0x80 in a signed char would be extended with ones and
        // spoil the bits above it.
        const auto *p = reinterpret_cast<const unsigned char *>(file.data() + n.at);
        if (n.width == 4) {
            // The shifts read the file's big-endian order on any host, and memcpy then stores the
            // host's own. The bytes 00 05 16 07 give 0x00051607, stored as 07 16 05 00 on a
            // little-endian machine.
            const uint32_t v =
                uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
            memcpy(image.data() + n.at, &v, 4);
        } else {
            // The shift is done in int, so the result is narrowed back to two bytes before it is
            // copied.
            const uint16_t v = static_cast<uint16_t>(p[0] << 8 | p[1]);
            memcpy(image.data() + n.at, &v, 2);
        }
    }
    return image;
}

std::string HeaderBytes(const DRAV_EA_STREAM &stream) {
    // Reads the struct as raw bytes, which holds only while it is exactly 120 bytes without gaps;
    // the test below checks the size first.
    return std::string(reinterpret_cast<const char *>(&stream.header), 120);
}

}  // namespace

// A caller may take the handle's header as the file's header image: the same
// fields at the same offsets, numbers in host order, after an open and after a
// write. Every field of the file holds a value of its own.
TEST(EAStream, TheHandleHoldsTheHeaderImageInFileOrder) {
    EXPECT_EQ(sizeof(DRAV_EA_HEADER), 120u);
    std::string file = Hex("one_attribute.hex");
    // Bytes that differ from their neighbours show a field that was shifted, swapped or filled
    // with zeros. The numbers 0x0D0E0F10 and 0x1234 likewise change when their bytes are reversed.
    for (size_t i = 50; i < 84; ++i) file[i] = static_cast<char>(0x80 + i);  // Finder info, padding
    file.replace(88, 4, eatest::Be32(0x0D0E0F10));                           // debug tag
    for (size_t i = 104; i < 116; ++i) file[i] = static_cast<char>(0x40 + i);  // reserved
    file.replace(116, 2, eatest::Be16(0x1234));                                // flags
    WriteFile(kFile, file);
    qlibc::Fd fd(open(kFile, O_RDWR | O_CLOEXEC));
    drav::EAStreamPtr stream(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(HeaderBytes(*stream), HostOrderImage(file));
    // The write has to keep the fields it does not use: the image is compared again with the file
    // as it now stands, and the debug tag is checked by value.
    ASSERT_EQ(DRAVEASWrite(stream.get(), "title", "Notes", 5, 0, 0), 5);
    EXPECT_EQ(HeaderBytes(*stream), HostOrderImage(ReadFile(kFile)));
    EXPECT_EQ(stream->header.numAttrs, 2);
    EXPECT_EQ(stream->header.debugTag, 0x0D0E0F10u);
}

// Flag 1 is DRAV_EAS_REPLACE and flag 2 DRAV_EAS_NOCREATE. A change needs the first, and an
// addition fails only with the second; without flags a call adds but does not change.
TEST(EAStream, WhatTheFlagsAllow) {
    const std::vector<Attr> start = {{"author", "Ann"}};
    const struct {
        const char *what;
        std::string name, value = {};
        int flags = 0;
        int result = 0;
        // Zero means that errno is not checked for the row. The empty change returns 0 and sets
        // EEXIST, so a result of 0 alone does not tell whether the attribute was written.
        int err = 0;  // errno on -1, and for the empty change
        std::vector<Attr> after;
    } cases[] = {
        {.what = "a change needs flag 1",
         .name = "author",
         .value = "Bob",
         .result = -1,
         .err = EEXIST,
         .after = start},
        {.what = "an empty change without flag 1 is no failure",
         .name = "author",
         .err = EEXIST,
         .after = start},
        {.what = "flag 1 changes",
         .name = "author",
         .value = "Bob",
         .flags = DRAV_EAS_REPLACE,
         .result = 3,
         .after = {{"author", "Bob"}}},
        {.what = "flag 2 does not forbid a change",
         .name = "author",
         .value = "Bob",
         .flags = DRAV_EAS_REPLACE | DRAV_EAS_NOCREATE,
         .result = 3,
         .after = {{"author", "Bob"}}},
        {.what = "flag 2 forbids an addition",
         .name = "title",
         .value = "x",
         .flags = DRAV_EAS_NOCREATE,
         .result = -1,
         .err = ENOENT,
         .after = start},
        {.what = "an addition needs no flag",
         .name = "title",
         .value = "x",
         .result = 1,
         .after = {{"author", "Ann"}, {"title", "x"}}},
        {.what = "flag 1 adds as well",
         .name = "title",
         .value = "x",
         .flags = DRAV_EAS_REPLACE,
         .result = 1,
         .after = {{"author", "Ann"}, {"title", "x"}}},
        {.what = "names are compared byte for byte",
         .name = "Author",
         .value = "x",
         .result = 1,
         .after = {{"author", "Ann"}, {"Author", "x"}}},
    };
    for (const auto &c : cases) {
        Make(kFile, start);
        // The raw bytes are kept too, since a rewrite could move things about and still give the
        // same attribute list.
        const std::string before = ReadFile(kFile);
        // Cleared after Make, whose own calls may have set it.
        errno = 0;
        EXPECT_EQ(Write(kFile, c.name, c.value, 0, c.flags), c.result) << c.what;
        if (c.err != 0) {
            EXPECT_EQ(errno, c.err) << c.what;
        }
        EXPECT_EQ(Attrs(kFile), c.after) << c.what;
        if (c.after == start) {
            EXPECT_EQ(ReadFile(kFile), before) << c.what << ": file untouched";
        }
    }
}

// A write does not shorten a value: "XY" at 0 turns "hello" into "XYllo". The new length is the
// larger of the old one and position plus size, so "XY" at 10 gives 5 old bytes, 5 zeros and 2 new
// ones.
TEST(EAStream, PositionsInsideAValue) {
    // A string built from the literal "\0" would be empty, so the length is given.
    const std::string z(1, '\0');
    const struct {
        const char *what;
        std::string name, value = {};
        uint32_t position = 0;
        std::vector<Attr> after;
    } cases[] = {
        {.what = "fewer bytes keep the rest",
         .name = "a",
         .value = "XY",
         .after = {{"b", "world"}, {"a", "XYllo"}}},
        {.what = "past the end zero-fills",
         .name = "a",
         .value = "XY",
         .position = 10,
         .after = {{"b", "world"}, {"a", "hello" + std::string(5, '\0') + "XY"}}},
        {.what = "across the end grows",
         .name = "a",
         .value = "XY",
         .position = 4,
         .after = {{"b", "world"}, {"a", "hellXY"}}},
        {.what = "nothing written past the end still grows",
         .name = "a",
         .position = 7,
         .after = {{"b", "world"}, {"a", "hello" + z + z}}},
        {.what = "a new value at a position",
         .name = "c",
         .value = "XY",
         .position = 3,
         .after = {{"a", "hello"}, {"b", "world"}, {"c", z + z + z + "XY"}}},
        {.what = "the last value changes in place",
         .name = "b",
         .value = "W",
         .after = {{"a", "hello"}, {"b", "World"}}},
    };
    for (const auto &c : cases) {
        Make(kFile, {{"a", "hello"}, {"b", "world"}});
        // The result counts the bytes handed in, not the value's new length: "XY" at position 10
        // returns 2 for a value that is now 12 bytes long.
        EXPECT_EQ(Write(kFile, c.name, c.value, c.position, DRAV_EAS_REPLACE), int(c.value.size()))
            << c.what;
        EXPECT_EQ(Attrs(kFile), c.after) << c.what;
    }
}

TEST(EAStream, TheResourceForkMovesWhole) {
    // A fork of several move chunks, and later a table of several write buffers.
    std::string fork(40000, '\0');
    // i * 7 alone repeats after 256 bytes. Adding i / 256 makes each block differ from the one
    // before, so a chunk put down 256 bytes off is noticed.
    for (size_t i = 0; i < fork.size(); ++i) fork[i] = static_cast<char>(i * 7 + i / 256);
    std::string plain = Hex("finder_info_only.hex").substr(0, 82);
    // The fork's length in big-endian order at 46 to 49: 40000 is 0x9C40, so the last two bytes
    // are 9C and 40.
    plain[46] = 0, plain[47] = 0, plain[48] = char(40000 >> 8), plain[49] = char(40000 & 0xff);
    WriteFile(kFile, plain + fork);
    std::vector<Attr> want;
    for (int i = 0; i < 100; ++i) {
        // The lengths run from 0 to 6, so empty values stand between filled ones and the fork
        // moves by a different distance from write to write.
        Attr a{"attribute-" + std::to_string(i), std::string(size_t(i % 7), char('a' + i % 26))};
        ASSERT_EQ(Write(kFile, a.name, a.value), int(a.value.size())) << a;
        want.push_back(a);
        // The full comparison runs after the first write, where the fork leaves offset 82, and
        // after the last, where the table is largest.
        if (i != 0 && i != 99) continue;
        // After each write the fork stands behind the values, whole.
        qlibc::Fd fd(open(kFile, O_RDONLY | O_CLOEXEC));
        drav::EAStreamPtr stream(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_READ));
        ASSERT_NE(stream, nullptr);
        uint32_t start = 0, length = 0;
        ASSERT_EQ(DRAVEASRForkInfoGet(stream.get(), &start, &length), 0);
        // After the first write that is 144: the name takes 12 bytes with its NUL, the entry 11 +
        // 12 rounded up to 24, and the value is empty.
        EXPECT_EQ(start, stream->header.dataStart + stream->header.dataLength);
        EXPECT_EQ(length, 40000u);
        EXPECT_EQ(ReadFile(kFile).substr(start), fork) << "after " << i + 1;
        EXPECT_EQ(std::string(stream->header.finderInfo, stream->header.finderInfo + 8),
                  "TEXTttxt");
    }
    // None of the attributes was changed after it was added, so the table order is the order of
    // the writes.
    EXPECT_EQ(Attrs(kFile), want);

    // Toward the start the file keeps its length.
    WriteFile(kFile, "0123456789abcdefghij");
    qlibc::Fd fd(open(kFile, O_RDWR | O_CLOEXEC));
    drav::EAStreamPtr stream(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_NONE));
    ASSERT_EQ(stream, nullptr) << "twenty bytes are no stream file";
    // The handle is opened on the empty file, and the plain digits are put under it afterwards.
    // This works because the descriptor still refers to the file that is rewritten.
    WriteFile(kFile, "");
    stream.reset(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_NONE));
    ASSERT_NE(stream, nullptr);
    WriteFile(kFile, "0123456789abcdefghij");
    // The arguments are target, source and length: the five bytes at 10 go to 2. The old copy at
    // 10 stays, since the move does not cut the file.
    EXPECT_EQ(DRAVEASMoveRFork(stream.get(), 2, 10, 5), 0);
    EXPECT_EQ(ReadFile(kFile), "01abcde789abcdefghij");
    // Toward the end the file grows as needed: 18 + 5 makes 23 bytes out of 20.
    EXPECT_EQ(DRAVEASMoveRFork(stream.get(), 18, 2, 5), 0);
    EXPECT_EQ(ReadFile(kFile), "01abcde789abcdefghabcde");
    // A length of zero succeeds and touches nothing, whatever the two positions are.
    EXPECT_EQ(DRAVEASMoveRFork(stream.get(), 4, 2, 0), 0);
    EXPECT_EQ(ReadFile(kFile), "01abcde789abcdefghabcde");
}

TEST(EAStream, AFailedForkMoveIsLogged) {
    testsupport::LogCapture log;
    WriteFile(kFile, "");
    {
        // Without read access the first chunk cannot be read.
        qlibc::Fd fd(open(kFile, O_WRONLY | O_CLOEXEC));
        // An empty file opens even without read access, and a write lock asks for no more than
        // write access. That gets a handle whose first read has to fail.
        drav::EAStreamPtr stream(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE));
        ASSERT_NE(stream, nullptr);
        // The ten bytes fit in one chunk, hence cToRead=10 in the message.
        EXPECT_EQ(DRAVEASMoveRFork(stream.get(), 100, 0, 10), -1);
        EXPECT_TRUE(
            log.Has("eas_move_rfork\\.cpp:[0-9]+\\(EASMoveRFork\\) failed to read, "
                    "cRead=-1, cToRead=10, reason=Bad file descriptor\\."))
            << (log.Texts().empty() ? "" : log.Texts().back());
    }
    WriteFile(kFile, "0123456789abcdefghij");
    qlibc::Fd fd(open(kFile, O_RDONLY | O_CLOEXEC));
    // A read-only descriptor opens this way: only its header is read.
    WriteFile(kFile, "");
    drav::EAStreamPtr stream(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_READ));
    ASSERT_NE(stream, nullptr);
    // Gives the move something to read, so that it fails at the write and not before.
    WriteFile(kFile, "0123456789abcdefghij");
    EXPECT_EQ(DRAVEASMoveRFork(stream.get(), 0, 10, 5), -1);
    EXPECT_TRUE(
        log.Has("eas_move_rfork\\.cpp:[0-9]+\\(EASMoveRFork\\) failed to write, "
                "reason=Bad file descriptor\\."));
    // Moving toward the end fails with the write code on a read-only descriptor, although the
    // target ends at 20, the size the file already has.
    EXPECT_EQ(DRAVEASMoveRFork(stream.get(), 15, 10, 5), -1) << "no room can be made";
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_WRITE);
    // None of the refused moves may leave part of the fork behind.
    EXPECT_EQ(ReadFile(kFile), "0123456789abcdefghij");
}

TEST(EAStream, AnotherProcessInTheWay) {
    Make(kFile, {{"author", "Ann"}});
    // Builds the function a child runs. The inner lambda copies the mode because it is called
    // after the outer one has returned. Neither descriptor nor handle is released in it, as the
    // lock has to outlast the call.
    auto lockIn = [](int mode) {
        return [mode] {
            int fd = open(kFile, O_RDWR | O_CLOEXEC);
            return DRAVEASOpen(fd, mode) != nullptr;  // held until the child ends
        };
    };
    // An open descriptor alone takes no lock; the same one serves the attempts below.
    qlibc::Fd fd(open(kFile, O_RDWR | O_CLOEXEC));
    {
        // The child keeps its lock for the length of this block, so the order of the blocks
        // decides who holds what.
        testsupport::HoldingChild reader(lockIn(DRAV_EAS_LOCK_READ));
        ASSERT_TRUE(reader.Held());
        // Taken before the open, to show that a busy lock is reported at once and not waited for.
        auto t0 = std::chrono::steady_clock::now();
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE), nullptr);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_LOCK);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1))
            << "the open does not wait";
        EXPECT_EQ(DRAVEASWriteToFd(fd.Get(), fd.Get()), -1);
        // Readers share.
        EXPECT_EQ(DRAVEASEntryCountGet(fd.Get()), 1);
        drav::EAStreamPtr shared(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_READ));
        ASSERT_NE(shared, nullptr);
        // A failed change of the lock keeps the old one: the handle still says, and still has, the
        // shared lock.
        EXPECT_EQ(DRAVEASLockSet(shared.get(), DRAV_EAS_LOCK_WRITE), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_LOCK);
        EXPECT_EQ(shared->lockMode, DRAV_EAS_LOCK_READ);
        // Refused with the access code, not the lock code: what counts is the handle's own mode,
        // before the other process comes into it.
        EXPECT_EQ(DRAVEASWrite(shared.get(), "title", "x", 1, 0, 0), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_ACCESS) << "a shared handle is not written";
    }
    {
        testsupport::HoldingChild writer(lockIn(DRAV_EAS_LOCK_WRITE));
        ASSERT_TRUE(writer.Held());
        EXPECT_EQ(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_READ), nullptr);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_LOCK);
        // Counting opens the file with a shared lock, so a writer elsewhere makes it fail, where a
        // reader did not.
        EXPECT_EQ(DRAVEASEntryCountGet(fd.Get()), -1);
    }
    // The lock went with its process.
    drav::EAStreamPtr mine(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(DRAVEASWrite(mine.get(), "title", "x", 1, 0, 0), 1);
    // A closed handle leaves the file to others.
    mine.reset();
    testsupport::HoldingChild after(lockIn(DRAV_EAS_LOCK_WRITE));
    EXPECT_TRUE(after.Held());
}

// Names that the destination already has are skipped, not overwritten, and the result counts them:
// n skipped names give -1 - n. Two give -3 and one gives -2, so -1 stays free for a real failure;
// 0 means that everything was copied.
TEST(EAStream, CopyOfEveryAttribute) {
    const std::string dest = "/tmp/dest@DravEAStream";
    const std::vector<Attr> source = {{"a", "one"}, {"b", "two"}, {"c", std::string(3000, 'c')}};
    const struct {
        const char *what;
        std::string destBytes = {};  // "" an empty file
        std::vector<Attr> destAttrs = {};
        int result = 0;
        std::vector<Attr> after;
    } cases[] = {
        {.what = "into an empty file", .after = source},
        {.what = "two of three names there already",
         .destAttrs = {{"a", "A"}, {"b", "B"}},
         .result = -3,
         .after = {{"a", "A"}, {"b", "B"}, source[2]}},
        {.what = "the Finder info and fork stay the destination's",
         .destBytes = Hex("finder_info_only.hex"),
         .after = source},
    };
    Make(kFile, source);
    for (const auto &c : cases) {
        Make(dest, c.destAttrs);
        // Replaces the empty file Make has just left, for the row that starts from given bytes.
        if (!c.destBytes.empty()) WriteFile(dest, c.destBytes);
        qlibc::Fd from(open(kFile, O_RDONLY | O_CLOEXEC));
        qlibc::Fd to(open(dest.c_str(), O_RDWR | O_CLOEXEC));
        EXPECT_EQ(DRAVEASWriteToFd(from.Get(), to.Get()), c.result) << c.what;
        EXPECT_EQ(Attrs(dest), c.after) << c.what;
        EXPECT_EQ(Attrs(kFile), source) << c.what;
    }
    // Reads what the last row left in the destination, so the Finder-info row has to stay last.
    const std::string written = ReadFile(dest);
    EXPECT_EQ(written.substr(written.size() - 10), "resource!!");
    EXPECT_EQ(written.substr(50, 8), "TEXTttxt");

    // Duplicate names of a foreign file: search and change find the last one, the
    // copy writes the first and counts the second.
    WriteFile(kFile, Hex("duplicate_names.hex"));
    EXPECT_EQ(Attrs(kFile), (std::vector<Attr>{{"dup", "one"}, {"dup", "two"}}));
    {
        qlibc::Fd fd(open(kFile, O_RDONLY | O_CLOEXEC));
        drav::EAStreamPtr stream(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_READ));
        ASSERT_NE(stream, nullptr);
        // Index 1 is the second of the two entries: the search gives the last match.
        EXPECT_EQ(DRAVEASSearch(stream.get(), "dup"), 1);
        QLIBCErrSet(0);
        // A prefix does not match; the whole name has to be equal.
        EXPECT_EQ(DRAVEASSearch(stream.get(), "du"), -1);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_NOTFOUND);
    }
    Make(dest, {});
    {
        qlibc::Fd from(open(kFile, O_RDONLY | O_CLOEXEC));
        qlibc::Fd to(open(dest.c_str(), O_RDWR | O_CLOEXEC));
        // The first "dup" is written, the second then finds its name taken: one skipped name, -1 -
        // 1.
        EXPECT_EQ(DRAVEASWriteToFd(from.Get(), to.Get()), -2);
    }
    EXPECT_EQ(Attrs(dest), (std::vector<Attr>{{"dup", "one"}}));
    // The change hits the last "dup", which is also the last value, so the order stays and the
    // first entry keeps "one".
    EXPECT_EQ(Write(kFile, "dup", "TWO", 0, DRAV_EAS_REPLACE), 3);
    EXPECT_EQ(Attrs(kFile), (std::vector<Attr>{{"dup", "one"}, {"dup", "TWO"}}));

    // A source that cannot be opened leaves the destination as it was.
    const std::string before = ReadFile(dest);
    // 100 bytes end inside the 120-byte header, so the open of the source is refused.
    WriteFile(kFile, Hex("one_attribute.hex").substr(0, 100));
    qlibc::Fd from(open(kFile, O_RDONLY | O_CLOEXEC));
    qlibc::Fd to(open(dest.c_str(), O_RDWR | O_CLOEXEC));
    EXPECT_EQ(DRAVEASWriteToFd(from.Get(), to.Get()), -1);
    EXPECT_EQ(DRAVEASWriteToFd(-1, to.Get()), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(ReadFile(dest), before);
}

// What a refused write must leave: the handle's numbers and table as they were.
std::vector<std::string> Snapshot(const DRAV_EA_STREAM *s) {
    const DRAV_EA_HEADER &h = s->header;
    std::vector<std::string> out;
    // The list needs one element type, hence the conversions of the 16-bit count and the signed
    // slot number. Its elements are copies, which also suits the unaligned descriptor words.
    for (uint32_t n : {h.descriptors[0].offset, h.descriptors[0].length, h.descriptors[1].offset,
                       h.descriptors[1].length, h.totalSize, h.dataStart, h.dataLength,
                       uint32_t{h.numAttrs}, uint32_t(s->cSlots)})
        out.push_back(std::to_string(n));
    // Runs over the slots and not just the attributes, so an entry half filled by a refused
    // addition would show.
    for (int i = 0; i < s->cSlots; ++i) {
        const DRAV_EA_ENTRY &e = s->pEntries[i];
        out.push_back(std::string(e.szName == nullptr ? "-" : e.szName) + "@" +
                      std::to_string(e.offset) + "+" + std::to_string(e.length));
    }
    return out;
}

TEST(EAStream, RefusedWritesChangeNothing) {
    // Five attributes fill the five slots, so an addition has to make room first. A refused one
    // must leave even the slot number as it was.
    Make(kFile, {{"a", "hello"}, {"b", "world"}, {"c", "!"}, {"d", "."}, {"e", "?"}});
    const std::string before = ReadFile(kFile);
    qlibc::Fd fd(open(kFile, O_RDWR | O_CLOEXEC));
    drav::EAStreamPtr stream(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE));
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(stream->cSlots, 5) << "the next addition needs new slots";
    // With its NUL the longest name takes 255 bytes, the most one length byte can say; a letter
    // more would be 256.
    const std::string longest(254, 'n'), tooLong(255, 'n');
    char small[4] = "XY";
    const struct {
        const char *what;
        const char *name = nullptr;
        const void *value = nullptr;
        // At position 0xFFFFFFF0 the value itself ends at 0xFFFFFFF2, still within 32 bits. Added
        // to a data start of 200 or more it passes 4 GiB, so the check has to cover the place in
        // the file and not the value's length alone.
        uint32_t size, position = 0;
        int flags = 0;
        // The size 0x80000000 is one more than an int can return. It also exceeds the four bytes
        // of small by far, so the refusal has to come before the value is read.
        int code;
    } cases[] = {
        {.what = "a new value past 4 GiB",
         .name = "f",
         .value = small,
         .size = 2,
         .position = 0xFFFFFFF0u,
         .code = QLIBC_E_BUFFER},
        {.what = "a grown value past 4 GiB",
         .name = "a",
         .value = small,
         .size = 2,
         .position = 0xFFFFFFF0u,
         .flags = DRAV_EAS_REPLACE,
         .code = QLIBC_E_BUFFER},
        {.what = "a size the result cannot hold",
         .name = "f",
         .value = small,
         .size = 0x80000000u,
         .code = QLIBC_E_BUFFER},
        {.what = "a name whose length byte cannot hold it",
         .name = tooLong.c_str(),
         .value = small,
         .size = 2,
         .code = QLIBC_E_PARAM},
        {.what = "no name", .value = small, .size = 2, .code = QLIBC_E_PARAM},
        {.what = "no value for its size", .name = "f", .size = 2, .code = QLIBC_E_PARAM},
    };
    for (const auto &c : cases) {
        // Taken anew for each row, next to the file's bytes, which have to stay the same through
        // all rows.
        const std::vector<std::string> was = Snapshot(stream.get());
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVEASWrite(stream.get(), c.name, c.value, c.size, c.position, c.flags), -1)
            << c.what;
        EXPECT_EQ(QLIBCErrGet(), c.code) << c.what;
        EXPECT_EQ(Snapshot(stream.get()), was) << c.what;
        EXPECT_EQ(ReadFile(kFile), before) << c.what;
    }
    // The longest name that fits makes an entry of 268 bytes.
    ASSERT_EQ(DRAVEASWrite(stream.get(), longest.c_str(), small, 2, 0, 0), 2);
    EXPECT_EQ(stream->pEntries[5].nameLength, 255);
    // 11 fixed bytes and 255 for the name are 266, rounded up to 268. The five entries before it
    // take 16 bytes each.
    EXPECT_EQ(stream->header.dataStart, 120u + 5 * 16 + 268);
    EXPECT_EQ(DRAVEASWrite(stream.get(), "", small, 1, 0, 0), 1) << "an empty name has its NUL";
    stream.reset();
    std::vector<Attr> attrs = Attrs(kFile);
    ASSERT_EQ(attrs.size(), 7u);
    EXPECT_EQ(attrs[5], (Attr{longest, "XY"}));
    // The call gave a size of 1, so only the "X" of "XY" was stored.
    EXPECT_EQ(attrs[6], (Attr{"", "X"}));
}

// DRAVEASUpdateEntry changes the handle's table and puts the values into the caller's buffer; the
// file stays as it is until the caller writes header and values.
TEST(EAStream, EntryUpdate) {
    Make(kFile, {{"a", "1"}, {"b", "22"}, {"c", "333"}});
    qlibc::Fd fd(open(kFile, O_RDWR | O_CLOEXEC));
    drav::EAStreamPtr stream(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE));
    ASSERT_NE(stream, nullptr);
    // Three entries of 16 bytes: the values at 168, 169 and 171.
    ASSERT_EQ(stream->header.dataStart, 168u);
    char buf[16] = {};
    // Removing "22" leaves 4 of the 6 value bytes, so 3 are too few. Without removal, in the next
    // call, all 6 are needed and 5 are too few.
    EXPECT_EQ(DRAVEASUpdateEntry(stream.get(), 1, buf, 3, 1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BUFFER);
    EXPECT_EQ(DRAVEASUpdateEntry(stream.get(), 1, buf, 5, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_BUFFER);
    // Indexes run from 0, so 3 is the first one past the three entries. The buffer is large
    // enough, which leaves the index as the reason.
    EXPECT_EQ(DRAVEASUpdateEntry(stream.get(), 3, buf, sizeof(buf), 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);

    // Removed: the others close up, the table loses 16 bytes.
    ASSERT_EQ(DRAVEASUpdateEntry(stream.get(), 1, buf, 4, 1), 0);
    // The values that stay are joined in table order: "1" and "333".
    EXPECT_EQ(std::string(buf, 4), "1333");
    const DRAV_EA_HEADER &h = stream->header;
    EXPECT_EQ(h.numAttrs, 2);
    // The entry of "b" took 16 bytes, so the table ends at 168 - 16 = 152, and the values follow
    // at 152 and 153.
    EXPECT_EQ(h.dataStart, 152u);
    EXPECT_EQ(h.dataLength, 4u);
    EXPECT_STREQ(stream->pEntries[0].szName, "a");
    EXPECT_EQ(stream->pEntries[0].offset, 152u);
    EXPECT_STREQ(stream->pEntries[1].szName, "c");
    EXPECT_EQ(stream->pEntries[1].offset, 153u);
    // The freed slot is cleared, so no second pointer to a name that moved forward is left in it.
    EXPECT_EQ(stream->pEntries[2].szName, nullptr);
    EXPECT_EQ(stream->pEntries[2].offset, 0u);
    // Written out, that is the file of the two that stayed.
    ASSERT_EQ(DRAVEASWriteHeader(stream.get()), 0);
    // No seek is needed: the header write leaves the descriptor's position at the end of the
    // table, where the values belong.
    ASSERT_EQ(write(fd.Get(), buf, 4), 4);
    // The new file ends at 152 + 4 = 156; without the cut, the tail of the old one would remain
    // behind the values.
    ASSERT_EQ(ftruncate(fd.Get(), 156), 0);
    stream.reset();
    EXPECT_EQ(Attrs(kFile), (std::vector<Attr>{{"a", "1"}, {"c", "333"}}));
    // Removing an entry has to give the same bytes as a file that did not have it, so the two are
    // compared whole.
    const std::string two = ReadFile(kFile);
    Make(kFile, {{"a", "1"}, {"c", "333"}});
    EXPECT_EQ(two, ReadFile(kFile));
}

TEST(EAStream, RefusedArguments) {
    WriteFile(kFile, "");
    qlibc::Fd fd(open(kFile, O_RDWR | O_CLOEXEC));
    drav::EAStreamPtr stream(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE));
    ASSERT_NE(stream, nullptr);
    // A plain alias for the calls below; the owner above still closes the handle.
    DRAV_EA_STREAM *s = stream.get();
    uint32_t a = 0, b = 0;
    char buf[8];
    // The calls run in order while this table is built, and the loop below just looks at their
    // results. They share one handle, so a refused call must leave it usable for the next.
    const struct {
        const char *what;
        bool failed;
    } cases[] = {
        {"open of a negative descriptor", DRAVEASOpen(-1, 0) == nullptr},
        {"open with lock mode 3", DRAVEASOpen(fd.Get(), 3) == nullptr},
        {"close of nothing", DRAVEASClose(nullptr) == -1},
        {"lock of nothing", DRAVEASLockSet(nullptr, 0) == -1},
        {"lock mode -1", DRAVEASLockSet(s, -1) == -1},
        {"count of a negative descriptor", DRAVEASEntryCountGet(-1) == -1},
        {"header of nothing", DRAVEASWriteHeader(nullptr) == -1},
        {"slots for nothing", DRAVEASAllocEntry(nullptr, 0) == -1},
        {"negative slots", DRAVEASAllocEntry(s, -1) == -1},
        {"search in nothing", DRAVEASSearch(nullptr, "a") == -1},
        {"search for nothing", DRAVEASSearch(s, nullptr) == -1},
        {"Finder info of nothing", DRAVEASGetFinderInfoIndex(nullptr) == -1},
        {"fork of nothing", DRAVEASRForkInfoGet(nullptr, &a, &b) == -1},
        {"fork without a place for it", DRAVEASRForkInfoGet(s, nullptr, &b) == -1},
        {"fork move of nothing", DRAVEASMoveRFork(nullptr, 1, 2, 3) == -1},
        {"update of nothing", DRAVEASUpdateEntry(nullptr, 0, buf, 8, 0) == -1},
        {"update past the count", DRAVEASUpdateEntry(s, 0, buf, 8, 0) == -1},
        {"write to nothing", DRAVEASWrite(nullptr, "a", "b", 1, 0, 0) == -1},
        {"flush of nothing", DRAVEASFlush(nullptr) == -1},
        {"copy to a negative descriptor", DRAVEASWriteToFd(fd.Get(), -1) == -1},
    };
    for (const auto &c : cases) EXPECT_TRUE(c.failed) << c.what;
    // Each of them recorded the bad argument; check a few singly.
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVEASOpen(fd.Get(), 7), nullptr);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVEASGetFinderInfoIndex(nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    // With the wrong id the first descriptor no longer counts as Finder information: the search
    // for it reports a read error and the header write a write error.
    s->header.descriptors[0].id = 3;
    EXPECT_EQ(DRAVEASGetFinderInfoIndex(s), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_READ);
    EXPECT_EQ(DRAVEASWriteHeader(s), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_WRITE);
    // Put back before the handle is used again for the flush and the locks.
    s->header.descriptors[0].id = 9;
    EXPECT_EQ(DRAVEASFlush(s), 0);

    // A handle without a lock is not written; a lock that cannot be released still
    // frees the handle.
    ASSERT_EQ(DRAVEASLockSet(s, DRAV_EAS_LOCK_NONE), 0);
    // Without a lock the handle is refused just like one with a shared lock.
    EXPECT_EQ(DRAVEASWrite(s, "a", "b", 1, 0, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_ACCESS);
    ASSERT_EQ(DRAVEASLockSet(s, DRAV_EAS_LOCK_WRITE), 0);
    int other = open(kFile, O_RDWR | O_CLOEXEC);
    // This succeeds although the handle above has the write lock: record locks belong to the
    // process, so two handles within one process do not block each other.
    DRAV_EA_STREAM *held = DRAVEASOpen(other, DRAV_EAS_LOCK_READ);
    ASSERT_NE(held, nullptr);
    // Makes the unlock fail later. Closing a descriptor also drops the process's other record
    // locks on the same file, so nothing after this line may count on the lock taken through the
    // first descriptor.
    close(other);
    EXPECT_EQ(DRAVEASFlush(held), -1);
    EXPECT_EQ(QLIBCErrGet(), DRAV_E_EAS_FLUSH);
    // The result is -1, yet the handle is gone afterwards and must not be closed again. That is
    // why it is held by a raw pointer.
    EXPECT_EQ(DRAVEASClose(held), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_LOCK);
}

// A good file with every part: Finder information, three attributes, a fork.
std::string GoodFile() {
    WriteFile(kFile, Hex("finder_info_only.hex"));
    // The third attribute has an empty value, so its offset equals the end of the data area. The
    // loop uses EXPECT because the function returns a string.
    for (const auto &[n, v] : std::vector<Attr>{{"author", "Ann"}, {"title", "Notes"}, {"x", ""}})
        EXPECT_EQ(Write(kFile, n, v), int(v.size()));
    return ReadFile(kFile);
}

void Put32(std::string *bytes, size_t at, uint32_t v) {
    // Big-endian, highest byte first: 11 written at 46 leaves 00 00 00 0B in bytes 46 to 49. The
    // string has to reach that far already, as nothing is appended.
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
void Put16(std::string *bytes, size_t at, uint16_t v) {
    (*bytes)[at] = static_cast<char>(v >> 8);
    (*bytes)[at + 1] = static_cast<char>(v);
}

// Opens, counts, copies from and writes to the file in a child: 0 when every step
// was refused with 0x0A00 and the file kept its bytes (strict), or when every step
// either worked or failed with a code (not strict).
int TryDamaged(const std::string &bytes, bool strict) {
    WriteFile(kFile, bytes);
    // The numbers 1 to 7 name the step that went wrong and become the result of the whole call.
    return testsupport::InChild([&] {
        qlibc::Fd fd(open(kFile, O_RDWR | O_CLOEXEC));
        QLIBCErrSet(0);
        DRAV_EA_STREAM *s = DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE);
        // In strict mode an open that works is itself the failure, so the branch for an open
        // handle further down belongs to the other mode.
        if (strict && (s != nullptr || QLIBCErrGet() != QLIBC_E_READ)) return 1;
        // Any refusal has to leave a code behind, even where it does not matter which.
        if (s == nullptr && QLIBCErrGet() == 0) return 2;
        if (s != nullptr) {
            // What opens must take a write.
            int r = DRAVEASWrite(s, "new", "value", 5, 3, DRAV_EAS_REPLACE);
            if (r != 5 && QLIBCErrGet() == 0) return 3;
            if (DRAVEASClose(s) != 0) return 4;
            return 0;
        }
        // From here on the open was refused, so the count and the copy have to refuse the same
        // file too.
        if (DRAVEASEntryCountGet(fd.Get()) != -1 || QLIBCErrGet() != QLIBC_E_READ) return 5;
        WriteFile("/tmp/dest", "");
        qlibc::Fd dest(open("/tmp/dest", O_RDWR | O_CLOEXEC));
        if (DRAVEASWriteToFd(fd.Get(), dest.Get()) != -1) return 6;
        // The copy may have touched neither side: the source keeps its damaged bytes and the
        // destination is still empty.
        if (ReadFile(kFile) != bytes || ReadFile("/tmp/dest") != "") return 7;
        return 0;
    });
}

TEST(EAStream, DamagedFilesAreRefused) {
    const std::string good = GoodFile();
    // The table of 56 bytes, the values at 176, 179 and 184, the fork at 184.
    ASSERT_EQ(good.size(), 120u + 56 + 8 + 10);
    ASSERT_EQ(TryDamaged(good, false), 0);
    // A control for the checker: on a file that opens, strict mode has to report a failure.
    ASSERT_NE(TryDamaged(good, true), 0) << "the good file opens";
    struct Row {
        std::string what, bytes;
    };
    std::vector<Row> rows;
    // One 32-bit number of the good file changed.
    const struct {
        const char *what;
        // Offsets into the good file: 26, 30 and 34 are id, offset and length of the first
        // descriptor, 46 is the fork's length, 96 and 100 are start and length of the data area,
        // 120 and 124 offset and length in the first entry.
        size_t at;
        // Several values miss by little: a fork of 11 bytes ends at 195 in a file of 194, and a
        // data area of 9 ends at 185, one past the fork's start. With 0xFFFFFFF0, 50 plus the
        // length wraps to 34 in 32 bits and would look small.
        uint32_t value;
    } numbers[] = {
        {"no Finder-info descriptor", 26, 3},
        {"Finder info past the end", 34, 0x7FFFFFFF},
        {"Finder info wrapping at 4 GiB", 34, 0xFFFFFFF0},
        {"Finder info not at 50", 30, 40},
        {"a fork longer than the file", 46, 0xFFFFFFFF},
        {"a fork one byte too long", 46, 11},
        {"the data start past the end", 96, 0x7FFFFFF0},
        {"the data start inside the header", 96, 100},
        {"the data start before the table ends", 96, 150},
        {"a data area running into the fork", 100, 9},
        {"a data area past 4 GiB", 100, 0xFFFFFFFF},
        {"a value out of its place", 120, 173},
        {"a value longer than the data area", 124, 0x7FFFFFFF},
    };
    for (const auto &n : numbers) {
        // A fresh copy per row, so that one number alone is wrong.
        std::string b = good;
        Put32(&b, n.at, n.value);
        rows.push_back({n.what, b});
    }
    {
        std::string b = good;
        // The next three rows reuse one copy and overwrite the same count, so their order does not
        // matter.
        Put16(&b, 118, 0xFFFF);
        rows.push_back({"65535 attributes in a small file", b});
        // A fourth entry would be read from 176, where the values begin.
        Put16(&b, 118, 4);
        rows.push_back({"one attribute more than the table holds", b});
        // Two entries end at 160, which leaves a gap of 16 bytes before the values at 176.
        Put16(&b, 118, 2);
        rows.push_back({"one attribute fewer than the table holds", b});
        b = good;
        // Byte 130 is the name length of the first entry; a name of 255 bytes from 131 on would
        // end far past the table and the file.
        b[130] = static_cast<char>(0xFF);
        rows.push_back({"a name running past the table", b});
        b = good;
        // The data start is moved to 120 to fit an empty table, so what remains wrong is the data
        // length of 8 that no entry uses.
        Put16(&b, 118, 0);
        Put32(&b, 96, 120);
        rows.push_back({"no attributes, yet a data area", b});
        b = good;
        Put32(&b, 34, 135);  // the Finder-info entry and the data area a byte longer
        Put32(&b, 100, 9);
        // The fork gives up the byte the data area gained, 185 + 9 = 194, so the sizes still add
        // up. What is left to object to is the ninth data byte, which belongs to no value.
        Put32(&b, 46, 9);
        rows.push_back({"values short of the data end", b});
        b = Hex("finder_info_only.hex");
        // The fork starts at 82 and has 10 bytes, so 11 is one past the end.
        Put32(&b, 46, 11);
        rows.push_back({"a plain file whose fork passes the end", b});
        b = Hex("finder_info_only.hex");
        Put32(&b, 26, 2);
        rows.push_back({"a plain file without Finder info", b});
        b = Hex("finder_info_only.hex");
        Put32(&b, 30, 40);
        rows.push_back({"a plain file whose Finder info is not at 50", b});
    }
    // Starts at 1 because an empty file is valid and opens with no attributes.
    for (size_t n = 1; n < good.size(); ++n)
        rows.push_back({"cut to " + std::to_string(n) + " bytes", good.substr(0, n)});
    for (const Row &row : rows) EXPECT_EQ(TryDamaged(row.bytes, true), 0) << row.what;

    // In a file of more than 4 GiB the fork still has to begin where its 32-bit
    // offset can say.
    {
        std::string b = good;
        // 50 + 0xFFFFFFF0 is 0x100000022, which lies inside the file of 0x100000100 bytes made
        // below. A check against the file size alone would let it pass, so the 32-bit limit needs
        // its own.
        Put32(&b, 34, 0xFFFFFFF0);
        WriteFile(kFile, b);
        // Extends the file without writing data, so it takes hardly any disk space where the file
        // system keeps holes.
        ASSERT_EQ(truncate(kFile, 0x100000100), 0);
        qlibc::Fd fd(open(kFile, O_RDWR | O_CLOEXEC));
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE), nullptr);
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_READ);
        ASSERT_EQ(truncate(kFile, 0), 0);
    }

    // Bytes changed here and there, as a torn write leaves them: refused, or read
    // and written without harm.
    for (unsigned seed = 1; seed < 60; ++seed) {
        std::string torn = good;
        std::mt19937 rng(seed);
        // Up to four bytes change, since a place can be hit twice or get the value it had. Some
        // files therefore still open, which is why the check below is not strict.
        for (int i = 0; i < 4; ++i) torn[rng() % torn.size()] = static_cast<char>(rng());
        EXPECT_EQ(TryDamaged(torn, false), 0) << "seed " << seed;
    }
}

}  // namespace
