// Old side-file forms converted into the stream files on demand: the attribute
// files of a directory form, an AppleDouble file accessed last, the old
// resource file with its Macintosh flags, old "DRAV:" stream names; links
// planted in the old places; the renames and opens that upgrade first.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cxx/owners.h"
#include "drav_share.h"
#include "share/ea_test_files.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/tree.h"

using eatest::Be16;
using eatest::Be32;
using eatest::StreamAttrs;
using testsupport::Exists;
using testsupport::ListTree;
using testsupport::MakeDirs;
using testsupport::ReadFile;
using testsupport::ReadLines;
using testsupport::WriteFile;

namespace {

// Tests DRAVEAUpgrade, and the calls that convert on the way, by laying out old side files under
// /volume1/s and checking the tree afterwards. Each test starts from Volume(), which supplies the
// share, its @eaDir and the file a; the test then adds old forms, runs the upgrade and reads the
// new stream back. The tests expect 0 after a conversion, 1 once the new form is there, 2 when
// nothing old is found and -1 for a refused stream name. Hidden flags are checked through the
// calls recorded in /.machine-fixture/calls.
void Volume() {
    testsupport::Appliance().Volume("/volume1", 8).StandIn("/usr/drav/bin/dravacltool");
    MakeDirs("/.machine-fixture");
    MakeDirs("/volume1/s/@eaDir");
    WriteFile("/volume1/s/a", "file");
}

// Sets a file's access time (seconds).
void Accessed(const std::string &path, time_t when) {
    // Only the access time changes: UTIME_OMIT in the second slot keeps the modification time.
    // With AT_SYMLINK_NOFOLLOW a link would be stamped itself, not what it leads to.
    struct timespec times[2] = {{when, 0}, {0, UTIME_OMIT}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The names of a directory in the order its listing gives them.
std::vector<std::string> Listing(const std::string &dir) {
    // The names stay unsorted, because the stream is expected to hold the attributes in readdir()
    // order; sorting here would break the comparison wherever that order is not alphabetical.
    std::vector<std::string> out;
    qlibc::DirPtr d(opendir(dir.c_str()));
    // A directory that cannot be opened gives an empty list, as d is then null and the loop ends
    // at once. Skipping names with a leading dot drops "." and ".." but also a file such as
    // .cover.
    while (struct dirent *e = d ? readdir(d.get()) : nullptr)
        if (e->d_name[0] != '.') out.push_back(e->d_name);
    return out;
}

// An old resource file: Finder information (flags at 8) and AFP file
// information (attributes at 2).
std::string OldResource(uint16_t finderFlags, uint16_t afpAttrs) {
    std::string finder(32, '\0');
    finder.replace(8, 2, Be16(finderFlags));
    std::string afp(16, '\0');
    afp.replace(2, 2, Be16(afpAttrs));
    // The header takes 26 bytes (4 magic, 4 version, 16 filler, 2 count) and each of the two
    // entries 12 (id, offset, length). Finder information therefore starts at 50 and AFP
    // information at 50 + 32 = 82, which puts the Finder flags at file offset 58 and the AFP
    // attributes at 84. Adding an entry means changing the 2 here and in the count.
    const uint32_t at = 26 + 2 * 12;
    return Be32(0x00051607) + Be32(0x00020000) + "Mac OS X        " + Be16(2) + Be32(9) + Be32(at) +
           Be32(32) + Be32(14) + Be32(at + 32) + Be32(16) + finder + afp;
}

TEST(EAUpgrade, AttributeFilesBecomeTheAttributeStream) {
    Volume();
    MakeDirs("/volume1/s/@eaDir/a");
    WriteFile("/volume1/s/@eaDir/a/a", "x");
    WriteFile("/volume1/s/@eaDir/a/b", "yz");
    std::vector<std::string> want;
    // The expected list has to be taken before the upgrade, since the conversion removes this
    // directory along with its files.
    for (const auto &name : Listing("/volume1/s/@eaDir/a"))
        want.push_back(name + "=" + ReadFile("/volume1/s/@eaDir/a/" + name));
    EXPECT_EQ(DRAVEAUpgrade("/volume1/s/a", DRAV_EA_STREAM_NAME), 0);
    EXPECT_EQ(StreamAttrs("/volume1/s/@eaDir/a@DravEAStream"), want) << "in the listing's order";
    // The listing of the whole @eaDir also shows that the directory form a/ is gone, not just
    // emptied.
    EXPECT_EQ(ListTree("/volume1/s/@eaDir"), std::vector<std::string>{"a@DravEAStream"});
    EXPECT_EQ(DRAVEAUpgrade("/volume1/s/a", DRAV_EA_STREAM_NAME), 1) << "done once";

    // Other streams, names with ':' and a directory form's cover image are not
    // attributes; they stay.
    MakeDirs("/volume1/s/@eaDir/c/");
    WriteFile("/volume1/s/c", "");
    WriteFile("/volume1/s/@eaDir/c/DRAV:Resource", "r");
    WriteFile("/volume1/s/@eaDir/c/DRAV@x", "d");
    WriteFile("/volume1/s/@eaDir/c/k:v", "kv");
    WriteFile("/volume1/s/@eaDir/c/plain", "p");
    WriteFile("/volume1/s/@eaDir/c/.cover", "cv");
    // Of the five files only plain goes into the stream. The other four keep the directory form c/
    // in place, where a/ above was removed.
    EXPECT_EQ(DRAVEAUpgrade("/volume1/s/c", DRAV_EA_STREAM_NAME), 0);
    EXPECT_EQ(StreamAttrs("/volume1/s/@eaDir/c@DravEAStream"), std::vector<std::string>{"plain=p"});
    EXPECT_EQ(ListTree("/volume1/s/@eaDir/c"),
              (std::vector<std::string>{".cover", "DRAV:Resource", "DRAV@x", "k:v"}));
}

// Both old forms are present in each round and the access times choose between them. The
// AppleDouble file wins at 2000 against 1000 and also on a tie at 2000; the attribute files win
// only when strictly newer, 3000 against 2000. The losing form is neither merged nor deleted.
TEST(EAUpgrade, TheFormAccessedLastWins) {
    const struct {
        const char *what;
        time_t attrTime, adTime;
        bool fromAppleDouble;
    } cases[] = {
        {"AppleDouble newer", 1000, 2000, true},
        {"the same time", 2000, 2000, true},
        {"attribute files newer", 3000, 2000, false},
    };
    const std::string ad = eatest::Hex("one_attribute.hex");
    for (const auto &c : cases) {
        // Each round expects 0 from the upgrade. A stream left from the round before would make it
        // 1, so the volume has to start without one.
        Volume();
        MakeDirs("/volume1/s/@eaDir/a");
        WriteFile("/volume1/s/@eaDir/a/old", "value");
        WriteFile("/volume1/s/._a", ad);
        // The times are set after both files are written, because creating a file sets its access
        // time to now. A read of either file between here and the upgrade could change the winner.
        Accessed("/volume1/s/@eaDir/a/old", c.attrTime);
        Accessed("/volume1/s/._a", c.adTime);
        EXPECT_EQ(DRAVEAUpgrade("/volume1/s/a", DRAV_EA_STREAM_NAME), 0) << c.what;
        if (c.fromAppleDouble) {
            // The AppleDouble file becomes the stream byte for byte, so the comparison is with the
            // golden bytes and not with decoded attributes.
            EXPECT_EQ(ReadFile("/volume1/s/@eaDir/a@DravEAStream"), ad) << c.what;
            EXPECT_FALSE(Exists("/volume1/s/._a")) << c.what;
            EXPECT_EQ(ReadFile("/volume1/s/@eaDir/a/old"), "value") << c.what << ": left alone";
        } else {
            EXPECT_EQ(StreamAttrs("/volume1/s/@eaDir/a@DravEAStream"),
                      std::vector<std::string>{"old=value"})
                << c.what;
            EXPECT_EQ(ReadFile("/volume1/s/._a"), ad) << c.what << ": the older one stays";
            EXPECT_FALSE(Exists("/volume1/s/@eaDir/a")) << c.what;
        }
    }
}

TEST(EAUpgrade, NothingToConvert) {
    Volume();
    MakeDirs("/volume1/s/@eaDir/a");
    EXPECT_EQ(DRAVEAUpgrade("/volume1/s/a", DRAV_EA_STREAM_NAME), 2);
    EXPECT_FALSE(Exists("/volume1/s/@eaDir/a")) << "the empty form goes";
    EXPECT_EQ(DRAVEAUpgrade("/volume1/s/a", DRAV_EA_RESOURCE), 2);
    EXPECT_EQ(DRAVEAUpgrade("/volume1/s/a", "DRAV:abc"), 2);
    // A name too long for an AppleDouble name: nothing converted, 0.
    std::string longName = "/volume1/s/" + std::string(254, 'n');
    // The name itself fits the usual limit of 255 bytes, but "._" in front makes 254 + 2 = 256.
    // The result is 0 here, not the 2 of the cases above, so 0 alone does not prove that a stream
    // exists.
    EXPECT_EQ(DRAVEAUpgrade(longName.c_str(), DRAV_EA_STREAM_NAME), 0);
    // The first two lack the prefix DRAV in capitals, the third has it but carries a path, and the
    // last is no name at all.
    const char *refused[] = {"Other", "dravx", "DRAV/../x", nullptr};
    for (const char *stream : refused) {
        // Cleared in each round, so that the code checked below comes from this call and not from
        // the one before.
        QLIBCErrSet(0);
        EXPECT_EQ(DRAVEAUpgrade("/volume1/s/a", stream), -1) << (stream ? stream : "NULL");
        EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    }
}

// Moving the resource file also applies its flags to the file a. AFP attribute 0x20 takes the
// write bits away, 0644 to 0444. Without it a file that has a write bit gains 0222, so 0640
// becomes 0662 and 0600 becomes 0622, while 0444 stays as it is. Either invisible flag, 0x4000
// from the Finder or 0x1 from AFP, turns the recorded 0x206 into 0x203.
TEST(EAUpgrade, TheOldResourceFileAndItsMacintoshFlags) {
    const struct {
        const char *what;
        uint16_t finderFlags = 0, afpAttrs = 0;
        mode_t before, after;
        const char *hidden;
    } cases[] = {
        {.what = "write-inhibited",
         .afpAttrs = 0x20,
         .before = 0644,
         .after = 0444,
         .hidden = "0x206 /volume1/s/a"},
        {.what = "writable", .before = 0644, .after = 0666, .hidden = "0x206 /volume1/s/a"},
        {.what = "no write permission",
         .before = 0444,
         .after = 0444,
         .hidden = "0x206 /volume1/s/a"},
        {.what = "invisible by the Finder",
         .finderFlags = 0x4000,
         .before = 0640,
         .after = 0662,
         .hidden = "0x203 /volume1/s/a"},
        {.what = "invisible by AFP",
         .afpAttrs = 0x1,
         .before = 0600,
         .after = 0622,
         .hidden = "0x203 /volume1/s/a"},
    };
    for (const auto &c : cases) {
        Volume();
        // The check below wants exactly one recorded line, so calls from an earlier round must not
        // remain. On the first round there may be no file, and the failure is ignored.
        unlink("/.machine-fixture/calls");
        ASSERT_EQ(chmod("/volume1/s/a", c.before), 0);
        MakeDirs("/volume1/s/@eaDir/a");
        const std::string old = OldResource(c.finderFlags, c.afpAttrs);
        WriteFile("/volume1/s/@eaDir/a/DRAV:Resource", old);
        EXPECT_EQ(DRAVEAUpgrade("/volume1/s/a", DRAV_EA_RESOURCE), 0) << c.what;
        EXPECT_EQ(ReadFile("/volume1/s/@eaDir/a@DravResource"), old) << c.what;
        EXPECT_FALSE(Exists("/volume1/s/@eaDir/a")) << c.what;
        struct stat st;
        ASSERT_EQ(stat("/volume1/s/a", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.after) << c.what;
        EXPECT_EQ(ReadLines("/.machine-fixture/calls"), std::vector<std::string>{c.hidden})
            << c.what;
        EXPECT_EQ(DRAVEAUpgrade("/volume1/s/a", DRAV_EA_RESOURCE), 1) << c.what;
    }
    // A file that is no AppleDouble file moves all the same; the flags stay.
    Volume();
    MakeDirs("/volume1/s/@eaDir/a");
    WriteFile("/volume1/s/@eaDir/a/DRAV:Resource", "not one");
    QLIBCErrSet(0);
    EXPECT_EQ(DRAVEAUpgrade("/volume1/s/a", DRAV_EA_RESOURCE), 0);
    // Success comes with an error code set here, so a caller has to judge by the result and not by
    // QLIBCErrGet() alone.
    EXPECT_EQ(QLIBCErrGet(), 0x0A00);
    EXPECT_EQ(ReadFile("/volume1/s/@eaDir/a@DravResource"), "not one");
}

// These streams are renamed within the directory form, DRAV:abc to DRAV@abc, whereas attributes
// and the resource file move out of it to a name beside it. Asking for the new name finds the
// finished file and gives 1, like asking again for the old one.
TEST(EAUpgrade, OldStreamNames) {
    Volume();
    MakeDirs("/volume1/s/d");
    MakeDirs("/volume1/s/@eaDir/d");
    WriteFile("/volume1/s/@eaDir/d/DRAV:abc", "abc");
    EXPECT_EQ(DRAVEAUpgrade("/volume1/s/d", "DRAV:abc"), 0);
    EXPECT_EQ(ListTree("/volume1/s/@eaDir/d"), std::vector<std::string>{"DRAV@abc"});
    EXPECT_EQ(DRAVEAUpgrade("/volume1/s/d", "DRAV:abc"), 1);
    EXPECT_EQ(DRAVEAUpgrade("/volume1/s/d", "DRAV@abc"), 1) << "its own target";
    EXPECT_EQ(DRAVEAUpgrade("/volume1/s/d", "DRAV:missing"), 2);
}

// Each case puts one link at a different depth of the old path: @eaDir itself, the directory form,
// or a single attribute file. The tree under /outside has the layout of a real directory form, so
// an upgrade that followed the link would find files to convert there.
TEST(EAUpgrade, PlantedLinksAreNeverEntered) {
    const struct {
        const char *what;
        const char *link;    // below /volume1/s
        const char *target;  // below /outside
        const char *stream;
    } cases[] = {
        {"@eaDir, attributes", "/@eaDir", "", DRAV_EA_STREAM_NAME},
        {"@eaDir, resource", "/@eaDir", "", DRAV_EA_RESOURCE},
        {"@eaDir, old name", "/@eaDir", "", "DRAV:abc"},
        {"directory form, attributes", "/@eaDir/a", "/a", DRAV_EA_STREAM_NAME},
        {"directory form, resource", "/@eaDir/a", "/a", DRAV_EA_RESOURCE},
        {"directory form, old name", "/@eaDir/a", "/a", "DRAV:abc"},
        {"an attribute file", "/@eaDir/a/attr", "/a/attr", DRAV_EA_STREAM_NAME},
    };
    for (const auto &c : cases) {
        Volume();
        // Volume() has made @eaDir, and symlink() fails on a name that exists. The deeper cases
        // make it again as a real directory, so that the planted link is the only one on the path.
        rmdir("/volume1/s/@eaDir");
        MakeDirs("/outside/a");
        WriteFile("/outside/a/attr", "secret");
        WriteFile("/outside/a/DRAV:Resource", "outside resource");
        WriteFile("/outside/a/DRAV:abc", "outside");
        const auto before = testsupport::SnapshotTree({"/outside"});
        std::string link = std::string("/volume1/s") + c.link;
        if (std::string(c.link) != "/@eaDir") MakeDirs("/volume1/s/@eaDir");
        if (std::string(c.link) == "/@eaDir/a/attr") MakeDirs("/volume1/s/@eaDir/a");
        ASSERT_EQ(symlink((std::string("/outside") + c.target).c_str(), link.c_str()), 0);
        int r = DRAVEAUpgrade("/volume1/s/a", c.stream);
        // Both "nothing found" and a conversion without the linked data are accepted; the snapshot
        // comparison decides whether anything outside was moved, removed or changed.
        EXPECT_TRUE(r == 0 || r == 2) << c.what << ": " << r;
        EXPECT_EQ(testsupport::TreeDiff(before, testsupport::SnapshotTree({"/outside"})), "")
            << c.what;
        // A stream may appear but must carry no attribute, or "secret" could have been copied in.
        // An unreadable stream fails as well, because StreamAttrs() then returns "(unreadable)"
        // and not an empty list.
        if (Exists("/volume1/s/@eaDir/a@DravEAStream")) {
            EXPECT_EQ(StreamAttrs("/volume1/s/@eaDir/a@DravEAStream"), std::vector<std::string>{})
                << c.what;
        }
        std::filesystem::remove_all("/outside");
    }
}

TEST(EAUpgrade, RenamesAndOpensUpgradeFirst) {
    Volume();
    MakeDirs("/volume1/s/@eaDir/a");
    WriteFile("/volume1/s/@eaDir/a/k", "v");
    // The file is renamed first and its side files after it, so DRAVEARename() works when
    // /volume1/s/a no longer exists. It still has to find the old form under the name a, convert
    // it and leave the stream under b.
    ASSERT_EQ(rename("/volume1/s/a", "/volume1/s/b"), 0);
    EXPECT_EQ(DRAVEARename("/volume1/s/a", "/volume1/s/b", 2, nullptr), 0);
    EXPECT_EQ(StreamAttrs("/volume1/s/@eaDir/b@DravEAStream"), std::vector<std::string>{"k=v"});
    EXPECT_EQ(ListTree("/volume1/s/@eaDir"), std::vector<std::string>{"b@DravEAStream"});

    WriteFile("/volume1/s/c", "");
    MakeDirs("/volume1/s/@eaDir/c");
    WriteFile("/volume1/s/@eaDir/c/DRAV:Resource", OldResource(0, 0));
    // O_RDONLY carries no O_CREAT, and only the old file exists at this point, so the descriptor
    // can be good only if the open converted the old file first.
    qlibc::Fd fd(DRAVEAOpen(DRAV_EA_PATH_FILE, "/volume1/s/c", DRAV_EA_RESOURCE, O_RDONLY));
    EXPECT_TRUE(fd.Ok());
    EXPECT_EQ(ReadFile("/volume1/s/@eaDir/c@DravResource"), OldResource(0, 0));
}

// A share entry that is a link to a file or directory outside: the old
// resource file moves, but the Macintosh flags change no mode of what the link
// leads to and set no hidden flag, whether the upgrade is asked for or comes
// with an open of the missing stream.
TEST(EAUpgrade, TheFlagsChangeNoModeThroughALink) {
    struct Case {
        const char *what;
        bool throughOpen;
        bool directory;
    };
    for (const Case c :
         {Case{"a file, upgraded", false, false}, Case{"a file, opened", true, false},
          Case{"a directory, upgraded", false, true}, Case{"a directory, opened", true, true}}) {
        SCOPED_TRACE(c.what);
        Volume();
        unlink("/.machine-fixture/calls");
        std::filesystem::remove_all("/srv/outside");
        WriteFile("/srv/outside/secret", "root only", 0600);
        MakeDirs("/srv/outside/dir");
        // chmod() sets the mode exactly, whatever the umask left on the new directory. A wrongly
        // applied 0222 would turn 0750 into 0772, or 0600 into 0622 for the file.
        ASSERT_EQ(chmod("/srv/outside/dir", 0750), 0);
        const std::string target = c.directory ? "/srv/outside/dir" : "/srv/outside/secret";
        testsupport::PlantLink(target, "/volume1/s/evil");
        MakeDirs("/volume1/s/@eaDir/evil");
        // Write-enabled and visible, so that the old code gave the target 0222 more.
        WriteFile("/volume1/s/@eaDir/evil/DRAV:Resource", OldResource(0, 0));
        struct stat before, after;
        ASSERT_EQ(stat(target.c_str(), &before), 0);
        if (c.throughOpen) {
            qlibc::Fd fd(
                DRAVEAOpen(DRAV_EA_PATH_FILE, "/volume1/s/evil", DRAV_EA_RESOURCE, O_RDONLY));
            EXPECT_TRUE(fd.Ok());
        } else {
            EXPECT_EQ(DRAVEAUpgrade("/volume1/s/evil", DRAV_EA_RESOURCE), 0);
        }
        EXPECT_EQ(ReadFile("/volume1/s/@eaDir/evil@DravResource"), OldResource(0, 0));
        ASSERT_EQ(stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // The mode alone would miss a chmod() that sets the same bits or is undone later. Each
        // chmod() moves the change time, so seconds and nanoseconds must both stay equal.
        EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
        EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
        EXPECT_EQ(ReadLines("/.machine-fixture/calls"), std::vector<std::string>{});
        // The next round plants evil again and needs its old resource file unconverted, so the
        // side files and the link go. unlink() removes the link and leaves the target.
        std::filesystem::remove_all("/volume1/s/@eaDir");
        ASSERT_EQ(unlink("/volume1/s/evil"), 0);
    }
}

}  // namespace
