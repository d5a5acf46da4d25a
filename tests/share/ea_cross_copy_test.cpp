// Side files carried after a file was copied or moved to another kind of
// volume: tmpfs volumes that the machine fixture types ext (the default), FAT
// and HFS+, the results compared with golden files; links planted in the
// side-file places; a move onto a full volume.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/cxx/owners.h"
#include "drav/share_owners.h"
#include "drav_share.h"
#include "share/ea_test_files.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/share_fixture.h"
#include "support/tree.h"

using eatest::Be32;
using eatest::Hex;
using eatest::StreamAttrs;
using testsupport::Exists;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Runs DRAVEACopy between volumes of three kinds and checks which side files appear at the
// destination and which are left at the source. Volumes mounts and types the volumes, a test
// plants streams, AppleDouble files or native attributes on them, and the trees, golden files and
// attributes are compared after the call. Only side files are carried, so the tests create the
// main files themselves where they need them. Tests that loop unmount the three volumes at the end
// of a row when the next one has to start from empty ones.
constexpr const char *kExt = "/volume1";
constexpr const char *kFat = "/volume2";
constexpr const char *kHfs = "/volume3";

// 32 bytes, the size of the Finder entry, so MacAppleDouble can put it over the one in the golden
// stream without moving anything behind it.
const std::string kFinder = std::string("TEXTttxt") + std::string(24, '\0');
const std::string kFork = "RSRC fork";
const std::string kBlankFork = std::string(16, '\0') +
                               "This resource fork intentionally left blank   " +
                               std::string(224, '\0');

// A Mac client's AppleDouble file: the attribute "author" = "Ann" (the stream
// of one_attribute.hex), Finder information and a resource fork behind it.
std::string MacAppleDouble(const std::string &fork) {
    // The patches keep the length: 32 bytes at 50 are the Finder entry, and 4 bytes at 46 are the
    // length field of the second descriptor, which starts at 26 + 12 = 38. The fork is then
    // appended, which is right only while that descriptor's offset is the end of the golden
    // stream.
    std::string ad = Hex("one_attribute.hex");
    ad.replace(50, kFinder.size(), kFinder);
    ad.replace(46, 4, Be32(fork.size()));
    return ad + fork;
}

// A resource stream with 13 descriptors as older releases wrote them.
std::string ThirteenEntryResource() {
    // The entry count begins with a zero byte, so its length is given explicitly; a plain literal
    // would add nothing to the header.
    std::string head =
        Be32(0x00051607) + Be32(0x00020000) + "Mac OS X        " + std::string("\x00\x0d", 2);
    // 26 + 13 * 12 = 182, so the Finder information lies at 182 and the fork at 182 + 32 = 214.
    const uint32_t at = 26 + 13 * 12;
    head += Be32(9) + Be32(at) + Be32(32) + Be32(2) + Be32(at + 32) + Be32(kFork.size());
    // Ids 3 to 13 give eleven empty descriptors, thirteen with the two above. Id 9 is written as
    // 20, since a second Finder entry of length 0 would compete with the real one.
    for (uint32_t id = 3; id < 14; ++id) head += Be32(id == 9 ? 20 : id) + Be32(0) + Be32(0);
    return head + kFinder + kFork;
}

// The three kinds of volume, each with the folders s and t, and the ACL tool.
void Volumes() {
    testsupport::Appliance().Volume(kExt, 8).Volume(kFat, 8).Volume(kHfs, 8).StandIn(
        "/usr/drav/bin/dravacltool");
    MakeDirs("/.machine-fixture");
    // Only the FAT and the HFS+ volume are listed; kExt stays out and so keeps the fixture's
    // default type.
    WriteFile("/.machine-fixture/fstype", std::string(kFat) + " 1\n" + std::string(kHfs) + " 6\n");
    for (const char *v : {kExt, kFat, kHfs})
        for (const char *d : {"/s", "/t"}) MakeDirs(std::string(v) + d);
}

std::string At(const char *volume, const std::string &rest) {
    return std::string(volume) + rest;
}

// Any failure reads as "(none)", a value of more than 256 bytes included. The string is built with
// its length because Finder information contains zero bytes.
std::string Xattr(const std::string &path, const std::string &name) {
    char value[256];
    ssize_t n = getxattr(path.c_str(), name.c_str(), value, sizeof(value));
    return n < 0 ? std::string("(none)") : std::string(value, static_cast<size_t>(n));
}

TEST(EACrossCopy, FatToExtGivesTheTwoEntryResourceAndTheAttributeStream) {
    const struct {
        const char *what;
        std::string fork;
        const char *golden;
        int move;
    } cases[] = {
        {"copy", kFork, "two_entry_resource.hex", 0},
        {"move", kFork, "two_entry_resource.hex", 1},
        {"a blank fork", kBlankFork, "two_entry_blank_resource.hex", 0},
    };
    for (const auto &c : cases) {
        Volumes();
        WriteFile(At(kFat, "/s/a"), "data");
        WriteFile(At(kFat, "/s/._a"), MacAppleDouble(c.fork));
        WriteFile(At(kExt, "/s/a"), "data");
        EXPECT_EQ(
            DRAVEACopy(At(kFat, "/s/a").c_str(), At(kExt, "/s/a").c_str(), c.move, 0, -1, -1, 0, 0),
            0)
            << c.what;
        // The one source file is split in two: Finder information and fork go to the resource
        // stream, the attribute to the stream below. That stream must equal the golden file again,
        // so neither the Finder bytes nor the fork length patched in by MacAppleDouble may remain
        // in it.
        EXPECT_EQ(ReadFile(At(kExt, "/s/@eaDir/a@DravResource")), Hex(c.golden)) << c.what;
        EXPECT_EQ(ReadFile(At(kExt, "/s/@eaDir/a@DravEAStream")), Hex("one_attribute.hex"))
            << c.what;
        // The AppleDouble file goes only with a move; a copy has to leave it in place.
        EXPECT_EQ(Exists(At(kFat, "/s/._a")), c.move == 0) << c.what;
        umount(kExt);
        umount(kFat);
        umount(kHfs);
    }
}

TEST(EACrossCopy, ExtToExtCarriesStreamsAndTheDirectoryForm) {
    for (int move : {0, 1}) {
        Volumes();
        MakeDirs(At(kExt, "/s/@eaDir/d"));
        MakeDirs(At(kExt, "/s/d"));
        // A directory has its side files in two places: streams beside "@eaDir/d" and further
        // entries inside it. Both have to be carried, hidden names such as ".cover" included.
        WriteFile(At(kExt, "/s/@eaDir/d@DravEAStream"), Hex("one_attribute.hex"));
        WriteFile(At(kExt, "/s/@eaDir/d/SYNOINDEX"), "index");
        WriteFile(At(kExt, "/s/@eaDir/d/.cover"), "cover");
        MakeDirs(At(kExt, "/t/d"));
        EXPECT_EQ(
            DRAVEACopy(At(kExt, "/s/d").c_str(), At(kExt, "/t/d").c_str(), move, 0, -1, -1, 0, 0),
            0);
        EXPECT_EQ(testsupport::ListTree(At(kExt, "/t")),
                  (std::vector<std::string>{"@eaDir", "@eaDir/d", "@eaDir/d/.cover",
                                            "@eaDir/d/SYNOINDEX", "@eaDir/d@DravEAStream", "d"}));
        struct stat st;
        ASSERT_EQ(stat(At(kExt, "/t/@eaDir/d/SYNOINDEX").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0777u);
        EXPECT_EQ(ReadFile(At(kExt, "/t/@eaDir/d@DravEAStream")), Hex("one_attribute.hex"));
        // After a move even the emptied "@eaDir" is gone and only the directory itself is left.
        // The six names of a copy are "@eaDir", its "d", the two entries in that, the stream, and
        // "d".
        if (move)
            EXPECT_EQ(testsupport::ListTree(At(kExt, "/s")), std::vector<std::string>{"d"})
                << "emptied";
        else
            EXPECT_EQ(testsupport::ListTree(At(kExt, "/s")).size(), 6u) << "kept";
        umount(kExt);
        umount(kFat);
        umount(kHfs);
    }
    // No side files: the destination's "@eaDir" is still prepared.
    Volumes();
    WriteFile(At(kExt, "/s/plain"), "");
    EXPECT_EQ(
        DRAVEACopy(At(kExt, "/s/plain").c_str(), At(kExt, "/t/plain").c_str(), 0, 0, 2, 2, 0, 0),
        0);
    // "plain" is not in the list because the test never creates it at the destination, and the
    // call succeeds all the same.
    EXPECT_EQ(testsupport::ListTree(At(kExt, "/t")), std::vector<std::string>{"@eaDir"});
}

TEST(EACrossCopy, ExtToFat) {
    Volumes();
    // Without a resource stream nothing is carried.
    WriteFile(At(kExt, "/s/a"), "");
    WriteFile(At(kExt, "/s/@eaDir/a@DravEAStream"), Hex("one_attribute.hex"));
    EXPECT_EQ(DRAVEACopy(At(kExt, "/s/a").c_str(), At(kFat, "/s/a").c_str(), 1, 0, -1, -1, 0, 0),
              0);
    EXPECT_EQ(testsupport::ListTree(At(kFat, "/s")), std::vector<std::string>{});
    // The call was a move, but nothing was carried, so the stream must survive: removing it would
    // lose the only copy.
    EXPECT_TRUE(Exists(At(kExt, "/s/@eaDir/a@DravEAStream")));

    // Both streams into one AppleDouble file, its name safe for FAT.
    for (int move : {0, 1}) {
        WriteFile(At(kExt, "/s/a:b"), "");
        WriteFile(At(kExt, "/s/@eaDir/a:b@DravResource"), Hex("two_entry_resource.hex"));
        WriteFile(At(kExt, "/s/@eaDir/a:b@DravEAStream"), Hex("one_attribute.hex"));
        MakeDirs(At(kExt, "/s/@eaDir/a:b"));
        WriteFile(At(kExt, "/s/@eaDir/a:b/x"), "x");
        // The volumes stay mounted through this loop, so the "._a-b" of the copy has to be cleared
        // away before the move writes its own.
        std::filesystem::remove_all(At(kFat, "/s"));
        MakeDirs(At(kFat, "/s"));
        EXPECT_EQ(DRAVEACopy(At(kExt, "/s/a:b").c_str(), At(kFat, "/s/a:b").c_str(), move, 0, -1,
                             -1, 0, 0),
                  0);
        // The entry "x" of the directory form has no place in an AppleDouble file and is not
        // carried to the FAT volume.
        EXPECT_EQ(testsupport::ListTree(At(kFat, "/s")), std::vector<std::string>{"._a-b"});
        // Its attributes are those of the stream; converted back it is the resource stream.
        EXPECT_EQ(StreamAttrs(At(kFat, "/s/._a-b")), std::vector<std::string>{"author=Ann"});
        // Mode 1 writes just the two entries, so the attributes drop out and the result can be
        // compared with the resource stream that went in.
        EXPECT_EQ(EACopyAdoubleV2(At(kFat, "/s/._a-b").c_str(), "/tmp/back", 1), 0);
        EXPECT_EQ(ReadFile("/tmp/back"), Hex("two_entry_resource.hex"));
        unlink("/tmp/back");
        // The list for a move. All side files of "a:b" are gone, its directory form with "x" too,
        // while the stream of "a" from the first part of the test is untouched.
        std::vector<std::string> left = {"@eaDir", "@eaDir/a@DravEAStream", "a", "a:b"};
        if (!move)
            left = {"@eaDir",
                    "@eaDir/a:b",
                    "@eaDir/a:b/x",
                    "@eaDir/a:b@DravEAStream",
                    "@eaDir/a:b@DravResource",
                    "@eaDir/a@DravEAStream",
                    "a",
                    "a:b"};
        EXPECT_EQ(testsupport::ListTree(At(kExt, "/s")), left) << move;
    }
}

TEST(EACrossCopy, NativeAttributesOfHfs) {
    Volumes();
    // ext to HFS+: attributes, Finder information and fork become native.
    WriteFile(At(kExt, "/s/a"), "");
    WriteFile(At(kExt, "/s/@eaDir/a@DravEAStream"), Hex("one_attribute.hex"));
    // The old layout is used on purpose: the Finder information and the fork have to be found
    // through their descriptors at 182 and 214, not at the offsets 50 and 82 of the two-entry
    // form.
    WriteFile(At(kExt, "/s/@eaDir/a@DravResource"), ThirteenEntryResource());
    WriteFile(At(kHfs, "/s/a"), "", 0644);
    WriteFile(At(kHfs, "/s/a.rsrc"), "");  // the fixture's fork file
    EXPECT_EQ(DRAVEACopy(At(kExt, "/s/a").c_str(), At(kHfs, "/s/a").c_str(), 1, 0, -1, -1, 0, 0),
              0);
    EXPECT_EQ(Xattr(At(kHfs, "/s/a"), "user.author"), "Ann");
    EXPECT_EQ(Xattr(At(kHfs, "/s/a"), "user.com.apple.FinderInfo"), kFinder);
    EXPECT_EQ(ReadFile(At(kHfs, "/s/a.rsrc")), kFork);
    EXPECT_EQ(testsupport::ListTree(At(kExt, "/s")), std::vector<std::string>{"a"}) << "moved";

    // HFS+ to ext: the attribute stream and the 84-byte resource stream.
    ASSERT_EQ(setxattr(At(kHfs, "/s/a").c_str(), "user.com.apple.ResourceFork", "", 0, 0), 0);
    // A copy, not a move, because the HFS+ to HFS+ step below reads the same source attributes
    // again.
    EXPECT_EQ(DRAVEACopy(At(kHfs, "/s/a").c_str(), At(kExt, "/t/a").c_str(), 0, 0, -1, -1, 0, 0),
              0);
    // (Names without a namespace are the fixture's "user." ones.)
    EXPECT_EQ(StreamAttrs(At(kExt, "/t/@eaDir/a@DravEAStream")),
              (std::vector<std::string>{"user.author=Ann"}));
    // Finder information and fork go here and not into the attribute stream, which is why that one
    // lists the author alone.
    EXPECT_EQ(ReadFile(At(kExt, "/t/@eaDir/a@DravResource")), Hex("native_resource.hex"));

    // HFS+ to HFS+: every attribute as it is.
    WriteFile(At(kHfs, "/t/a"), "");
    EXPECT_EQ(DRAVEACopy(At(kHfs, "/s/a").c_str(), At(kHfs, "/t/a").c_str(), 0, 0, -1, -1, 0, 0),
              0);
    EXPECT_EQ(Xattr(At(kHfs, "/t/a"), "user.author"), "Ann");
    EXPECT_EQ(Xattr(At(kHfs, "/t/a"), "user.com.apple.FinderInfo"), kFinder);
}

namespace {

std::string Le16(uint16_t v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string Le32(uint32_t v) {
    // The low half goes first: 65534, which is 0xFFFE, becomes the bytes FE FF 00 00.
    return Le16(static_cast<uint16_t>(v & 0xFFFF)) + Le16(static_cast<uint16_t>(v >> 16));
}

// An access ACL as the kernel takes it: user::rw-, user:65534:rw-, group::r--,
// mask::rw-, other::---, which lets nobody read and write the file.
std::string AclForNobody() {
    // The version word is followed by five entries of 8 bytes, 44 bytes in all. The kernel accepts
    // the entries only in this order of tags, and a named user requires the mask entry. The id
    // 0xFFFFFFFF stands for "no id" in the entries that name nobody.
    std::string acl = Le32(2);
    const struct {
        uint16_t tag, perm;
        uint32_t id;
    } entries[] = {{0x01, 6, 0xFFFFFFFF},
                   {0x02, 6, 65534},
                   {0x04, 4, 0xFFFFFFFF},
                   {0x10, 6, 0xFFFFFFFF},
                   {0x20, 0, 0xFFFFFFFF}};
    for (const auto &e : entries) acl += Le16(e.tag) + Le16(e.perm) + Le32(e.id);
    return acl;
}

using Attrs = std::vector<std::pair<std::string, std::string>>;

// The attribute stream of file written through the library's own writer.
void WriteStream(const std::string &file, const Attrs &attrs) {
    // Opening with O_TRUNC starts the stream from nothing. The descriptor is declared before the
    // stream handle, so the handle is released first, while its descriptor is still open.
    qlibc::Fd fd(DRAVEAOpen(DRAV_EA_PATH_FILE, file.c_str(), DRAV_EA_STREAM_NAME,
                            O_RDWR | O_CREAT | O_TRUNC));
    ASSERT_TRUE(fd.Ok());
    drav::EAStreamPtr h(DRAVEASOpen(fd.Get(), DRAV_EAS_LOCK_WRITE));
    ASSERT_NE(h, nullptr);
    for (const auto &[name, value] : attrs)
        ASSERT_GE(DRAVEASWrite(h.get(), name.c_str(), value.data(),
                               static_cast<uint32_t>(value.size()), 0, 0),
                  0)
            << name;
}

// What a share user may write: a user attribute, one of no namespace, and the
// names only root may give (an ACL, a trusted and a security attribute).
const Attrs kWritten = {{"user.kept", "yes"},
                        {"author", "Ann"},
                        {"system.posix_acl_access", AclForNobody()},
                        {"trusted.x", "t"},
                        {"security.x", "s"}};

}  // namespace

// Names from a stream file or a file's own attributes are data: root sets only
// the user's, the others are refused with a log line (and a move keeps the
// stream that still holds them).
TEST(EACrossCopy, OnlyUserAttributesAreSetFromWhatAUserWrote) {
    const struct {
        const char *what;
        bool native;  // the source an HFS+ file with these attributes, else an ext stream
        int move;
    } cases[] = {
        {"a stream copied", false, 0},
        {"a stream moved", false, 1},
        {"native attributes copied", true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Volumes();
        const std::string src = At(c.native ? kHfs : kExt, "/s/a"), dst = At(kHfs, "/t/a");
        WriteFile(src, "");
        // With mode 0600 an ACL that got through would be what opens the file to another user.
        WriteFile(dst, "", 0600);
        if (c.native) {
            for (const auto &[name, value] : kWritten) {
                // The kernel takes no attribute name without a namespace, so "author" is stored as
                // "user.author" here; in a stream file it stays as it is.
                const std::string as = name.find('.') == std::string::npos ? "user." + name : name;
                ASSERT_EQ(setxattr(src.c_str(), as.c_str(), value.data(), value.size(), 0), 0)
                    << as << ": " << strerror(errno);
            }
        } else {
            WriteStream(src, kWritten);
        }
        // Started after the setup, so the refusals checked below come from the copy itself.
        testsupport::LogCapture log;
        EXPECT_EQ(DRAVEACopy(src.c_str(), dst.c_str(), c.move, 0, -1, -1, 0, 0), 0);
        EXPECT_EQ(Xattr(dst, "user.kept"), "yes");
        // Both kinds of source end in the same name: "author" from the stream gains the "user."
        // prefix, and the native attribute already has it.
        EXPECT_EQ(Xattr(dst, "user.author"), "Ann");
        for (const char *name : {"system.posix_acl_access", "trusted.x", "security.x"})
            EXPECT_EQ(Xattr(dst, name), "(none)") << name;
        log.ExpectHasAll(
            {".*Refused to set EA\\(/volume3/t/a, trusted\\.x\\): not a user attribute\\.",
             ".*Refused to set EA\\(/volume3/t/a, security\\.x\\).*",
             ".*Refused to set EA\\(/volume3/t/a, system\\.posix_acl_access\\).*"});
        if (!c.native) {
            EXPECT_TRUE(Exists(At(kExt, "/s/@eaDir/a@DravEAStream"))) << "kept by a move too";
        }
        umount(kExt);
        umount(kFat);
        umount(kHfs);
    }
}

// An attribute or the resource fork is set through the file opened without a
// link: a link at the file or at the fork file (the fixture's "FILE.rsrc")
// leads nowhere, and nothing outside gains an attribute or a byte.
TEST(EACrossCopy, AnAttributeSetNeverFollowsALink) {
    // A row says which real file gives way to a link. With a link at "/s/a" a fork written along
    // it would end in "/outside/f.rsrc", so that file exists as well and would show the change.
    const struct {
        const char *what;
        const char *name;
        const char *link;    // below the HFS+ volume
        const char *target;  // outside
    } cases[] = {
        {"an attribute, a link at the file", "user.evil", "/s/a", "/outside/f"},
        {"the fork, a link at the file", "com.apple.ResourceFork", "/s/a", "/outside/f"},
        {"the fork, a link at its file", "com.apple.ResourceFork", "/s/a.rsrc", "/outside/f.rsrc"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Volumes();
        std::filesystem::remove_all("/outside");
        WriteFile("/outside/f", "root's", 0600);
        WriteFile("/outside/f.rsrc", "root's fork", 0600);
        WriteFile(At(kHfs, "/s/a"), "");
        WriteFile(At(kHfs, "/s/a.rsrc"), "");
        // Taken before the link is planted, so that any difference afterwards comes from the
        // attempt to set the attribute.
        const auto before = testsupport::SnapshotTree({"/outside"});
        ASSERT_EQ(unlink(At(kHfs, c.link).c_str()), 0);
        ASSERT_EQ(symlink(c.target, At(kHfs, c.link).c_str()), 0);
        EXPECT_EQ(DRAVEAXattrSet(At(kHfs, "/s/a").c_str(), c.name, "evil", 4, 0), -1);
        EXPECT_EQ(testsupport::TreeDiff(before, testsupport::SnapshotTree({"/outside"})), "");
        // Without a buffer listxattr returns the size of the name list, so 0 means that the file
        // has no attribute at all.
        EXPECT_EQ(listxattr("/outside/f", nullptr, 0), 0);
        umount(kExt);
        umount(kFat);
        umount(kHfs);
    }
}

TEST(EACrossCopy, PlantedLinksAreNeverEntered) {
    // Each target holds something that would give an entry away: "keep" could be copied or deleted
    // through a directory link, and the two streams could be read or written over.
    const struct {
        const char *what;
        const char *link;    // below /volume1
        const char *target;  // below /outside
        int move;
    } cases[] = {
        {"source @eaDir, copy", "/s/@eaDir", "", 0},
        {"source @eaDir, move", "/s/@eaDir", "", 1},
        {"source directory form, move", "/s/@eaDir/a", "/dir", 1},
        {"destination @eaDir", "/t/@eaDir", "", 1},
        {"destination directory form", "/t/@eaDir/a", "/dir", 0},
        {"destination stream", "/t/@eaDir/a@DravEAStream", "/a@DravEAStream", 1},
        {"an entry of the directory form", "/s/@eaDir/a/keep", "/dir/keep", 1},
    };
    for (const auto &c : cases) {
        Volumes();
        std::filesystem::remove_all("/outside");
        MakeDirs("/outside/dir");
        WriteFile("/outside/dir/keep", "keep");
        WriteFile("/outside/a@DravEAStream", "outside stream");
        WriteFile("/outside/a@DravResource", "outside resource");
        const auto before = testsupport::SnapshotTree({"/outside"});
        WriteFile(At(kExt, "/s/a"), "");
        WriteFile(At(kExt, "/t/a"), "");
        std::string link = At(kExt, c.link);
        MakeDirs(std::filesystem::path(link).parent_path());
        // Links in the destination, or at an entry of the directory form, are only reached when
        // the source has something to carry. The remaining rows put the link at "@eaDir" or
        // "@eaDir/a" of the source itself, where a real directory would make symlink fail.
        if (std::string(c.link).rfind("/s/@eaDir/a/", 0) == 0 ||
            std::string(c.link).rfind("/t/", 0) == 0) {
            // A real source with side files of its own.
            MakeDirs(At(kExt, "/s/@eaDir/a"));
            WriteFile(At(kExt, "/s/@eaDir/a@DravEAStream"), Hex("one_attribute.hex"));
            WriteFile(At(kExt, "/s/@eaDir/a/SYNOINDEX"), "index");
        }
        ASSERT_EQ(symlink((std::string("/outside") + c.target).c_str(), link.c_str()), 0) << c.what;
        // A planted link is no error for the caller: the copy still returns 0, so only the checks
        // below tell whether it was entered.
        EXPECT_EQ(
            DRAVEACopy(At(kExt, "/s/a").c_str(), At(kExt, "/t/a").c_str(), c.move, 0, -1, -1, 0, 0),
            0)
            << c.what;
        EXPECT_EQ(testsupport::TreeDiff(before, testsupport::SnapshotTree({"/outside"})), "")
            << c.what;
        // A link is recognised by the "->" in its listed name. A link planted in the destination
        // must have been replaced or removed, and one in the source must not be copied as a link.
        for (const auto &name : testsupport::ListTree(At(kExt, "/t")))
            EXPECT_EQ(name.find("->"), std::string::npos) << c.what << ": " << name;
        // A move clears the source, so it has to delete the link and not what the link leads to.
        // symlink_status looks at the link itself and also accepts a path that is gone.
        if (c.move && std::string(c.link).rfind("/s/", 0) == 0) {
            EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)))
                << c.what << ": the link itself goes";
        }
        umount(kExt);
        umount(kFat);
        umount(kHfs);
    }
}

TEST(EACrossCopy, AMoveOntoAFullVolumeKeepsTheSideFiles) {
    Volumes();
    testsupport::Appliance().Volume("/volume4", 1);
    WriteFile(At(kExt, "/s/a"), "");
    // The same 256 KiB block serves as the stream, as an entry of the directory form and as the
    // filler, so both ways of carrying meet the lack of space.
    const std::string big(256 * 1024, 'x');
    WriteFile(At(kExt, "/s/@eaDir/a@DravEAStream"), big);
    MakeDirs(At(kExt, "/s/@eaDir/a"));
    WriteFile(At(kExt, "/s/@eaDir/a/entry"), big);
    {
        // Fills the volume up.
        qlibc::Fd fd(open("/volume4/fill", O_WRONLY | O_CREAT, 0644));
        // A short write still returns more than 0 and the loop goes on; it ends when not even one
        // more byte can be written.
        while (write(fd.Get(), big.data(), big.size()) > 0) {
        }
    }
    MakeDirs("/volume4/t");
    // The result is 0 although nothing could be carried, so it does not tell the caller about the
    // failure. What counts is that the sources below are still complete, since a move may delete a
    // side file only after its copy succeeded.
    EXPECT_EQ(DRAVEACopy(At(kExt, "/s/a").c_str(), "/volume4/t/a", 1, 0, 2, 2, 0, 0), 0);
    EXPECT_EQ(ReadFile(At(kExt, "/s/@eaDir/a@DravEAStream")), big);
    EXPECT_EQ(ReadFile(At(kExt, "/s/@eaDir/a/entry")), big);
}

TEST(EACrossCopy, TheIndexQueuesHearOfTheCopyWhenAsked) {
    Volumes();
    testsupport::Appliance().Defaults({{"supportphoto", "yes"}, {"supportfileindex", "yes"}});
    testsupport::ShareAccounts();
    WriteFile("/.machine-fixture/ms-per-second", "1\n");
    WriteFile("/usr/drav/etc/smb.conf",
              "[global]\n\tworkgroup=CORP\n"
              "[data]\n\tpath=/volume1/data\n\tfileindex=yes\n\tmediaindex=yes\n");
    // The folders of both queues are made beforehand, along with the directories "d" and "e" that
    // the rows name.
    for (const char *dir :
         {"/volume1/data/d", "/volume1/data/e", "/volume1/@eaDir/data", "/var/spool"})
        MakeDirs(dir);
    WriteFile("/volume1/data/f", "");
    constexpr const char *kMedia = "/var/spool/drav_indexing_queue";
    constexpr const char *kFiles = "/volume1/@eaDir/data/DRAV@file_index_queue";
    // The media queue names full paths, the file queue paths relative to the share:
    // "/volume1/data/g" becomes "a:g". A moved directory is one media line with the new path
    // before the old, but two lines in the file queue, the removal first. The last row shows that
    // a mediaIndex of 2 queues nothing.
    const struct {
        const char *what;
        const char *src, *dst;
        int move = 0, fileIndex = 0, mediaIndex = 0;
        const char *media, *files;  // the queues afterwards
    } cases[] = {
        {.what = "a file copied",
         .src = "/volume1/data/f",
         .dst = "/volume1/data/g",
         .fileIndex = 1,
         .mediaIndex = 1,
         .media = "a:/volume1/data/g\n",
         .files = "a:g\n"},
        {.what = "a directory copied",
         .src = "/volume1/data/d",
         .dst = "/volume1/data/e",
         .fileIndex = 1,
         .mediaIndex = 1,
         .media = "A:/volume1/data/e\n",
         .files = "a:e\n"},
        {.what = "a directory moved",
         .src = "/volume1/data/d",
         .dst = "/volume1/data/e",
         .move = 1,
         .fileIndex = 1,
         .mediaIndex = 1,
         .media = "N:/volume1/data/e:/volume1/data/d\n",
         .files = "D:d\nA:e\n"},
        {.what = "only the file index",
         .src = "/volume1/data/f",
         .dst = "/volume1/data/g",
         .fileIndex = 1,
         .media = "",
         .files = "a:g\n"},
        {.what = "neither",
         .src = "/volume1/data/f",
         .dst = "/volume1/data/g",
         .move = 1,
         .mediaIndex = 2,
         .media = "",
         .files = ""},
    };
    for (const auto &c : cases) {
        // Both queues start out absent, so the expected text is what this one call added.
        unlink(kMedia);
        unlink(kFiles);
        // The rows can use "d", "e" and "f" again after a move because DRAVEACopy carries side
        // files and leaves the main files where they are.
        EXPECT_EQ(DRAVEACopy(c.src, c.dst, c.move, 0, 2, 2, c.fileIndex, c.mediaIndex), 0)
            << c.what;
        // A queue that was never created reads as empty, so "" in a row covers both cases.
        EXPECT_EQ(Exists(kMedia) ? ReadFile(kMedia) : "", c.media) << c.what;
        EXPECT_EQ(Exists(kFiles) ? ReadFile(kFiles) : "", c.files) << c.what;
    }
}

}  // namespace
