// The time zone in its four places (zone file, "timezone", "/etc/TZ", the clock
// file) and the kernel's zone as the machine fixture records it; the NTP lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/cxx/owners.h"
#include "drav_service.h"
#include "support/appliance.h"
#include "support/dir_state.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/mounts.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Ends with a slash because zone names are appended directly.
constexpr const char *kZoneDir = "/usr/share/zoneinfo/Timezone/";
constexpr const char *kMinutesWest = "/.machine-fixture/minutes-west";

std::string Zone(const char *name) {
    return ReadFile(std::string(PROJECT_SOURCE_DIR "/tests/service/zoneinfo/") + name);
}

// Builds the zone folder and its name list. Osaka has Tokyo's data but no line in the list. The
// file "x" one level up is valid zone data, so a refusal of "../x" is due to the name and not to a
// missing file.
void Zones() {
    WriteFile(std::string(kZoneDir) + "Tokyo", Zone("Tokyo"));
    WriteFile(std::string(kZoneDir) + "Fiji", Zone("Fiji"));
    WriteFile(std::string(kZoneDir) + "Osaka", Zone("Tokyo"));
    WriteFile("/usr/share/zoneinfo/x", Zone("Tokyo"));
    (void)unlink((std::string(kZoneDir) + "Link").c_str());
    // The link leads to a valid zone, so a refusal can only come from it being a link.
    ASSERT_EQ(0, symlink("Tokyo", (std::string(kZoneDir) + "Link").c_str()));
    // One value is bare and the other quoted, and both forms have to be read.
    WriteFile(std::string(kZoneDir) + "tzlist", "Tokyo=JST-9\nFiji=\"FJT-12\"\n");
}

// Puts every place back to a known old state before a call. The zone file is unlinked before it is
// written, as an earlier row may have left a link there and the write would go through it into the
// zone folder.
struct Before {
    Before() {
        unsetenv("TZ");
        (void)unlink("/etc/localtime");
        // This is not zone data, so the C library finds no daylight saving when it loads it.
        WriteFile("/etc/localtime", "old zone");
        WriteFile("/etc/TZ", "OLD\n");
        testsupport::MakeDirs("/etc/sysconfig");
        WriteFile("/etc/sysconfig/clock", "ZONE=Timezone/Old\nUTC=false\nARC=false\n");
        testsupport::Appliance().Info({{"timezone", "Old"}});
        testsupport::MakeDirs("/.machine-fixture");
        (void)unlink(kMinutesWest);
    }
};

TEST(TimeZone, SetWritesFourPlaces) {
    Zones();
    struct Case {
        const char *zone;
        const char *preTZ = nullptr;  // the zone loaded in the process before the call
        bool localtimeLink = false;   // "/etc/localtime" a link into the zone directory before
        // Success is 1 here and not 0; a refusal is -1.
        int rc;
        const char *stored =
            nullptr;     // the name in the zone file's place, key and clock; nullptr unchanged
        // Taken from the name list and not from the zone file. Osaka has no line there, so the
        // call succeeds and "/etc/TZ" keeps its old text.
        const char *tz;  // "/etc/TZ"
        // Depends on the zone loaded before the call. Tokyo gives "false" in the first row but
        // "true" after EST5EDT.
        const char *utc = nullptr;
        // Minutes west of UTC, so zones to the east are negative: Tokyo is 9 hours ahead, 9 * 60 =
        // 540, stored as -540, and Fiji's 12 hours give -720.
        const char *minutesWest = nullptr;
    } cases[] = {
        {.zone = "Tokyo",
         .rc = 1,
         .stored = "Tokyo",
         .tz = "JST-9\n",
         .utc = "false",
         .minutesWest = "-540\n"},
        {.zone = "Kwajalein",
         .rc = 1,
         .stored = "Fiji",
         .tz = "FJT-12\n",
         .utc = "false",
         .minutesWest = "-720\n"},
        {.zone = "Link", .rc = -1, .tz = "OLD\n"},
        {.zone = "../x", .rc = -1, .tz = "OLD\n"},
        {.zone = "Missing", .rc = -1, .tz = "OLD\n"},
        {.zone = "Osaka",
         .rc = 1,
         .stored = "Osaka",
         .tz = "OLD\n",
         .utc = "false",
         .minutesWest = "-540\n"},
        // Fiji, loaded before through the link, has known daylight saving.
        {.zone = "Tokyo",
         .localtimeLink = true,
         .rc = 1,
         .stored = "Tokyo",
         .tz = "JST-9\n",
         .utc = "true",
         .minutesWest = "-540\n"},
        {.zone = "Tokyo",
         .preTZ = "EST5EDT",
         .rc = 1,
         .stored = "Tokyo",
         .tz = "JST-9\n",
         .utc = "true",
         .minutesWest = "-540\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.zone) + (c.preTZ ? " after " : "") + (c.preTZ ? c.preTZ : "") +
                     (c.localtimeLink ? " over a link" : ""));
        Before before;
        if (c.localtimeLink) {
            ASSERT_EQ(0, unlink("/etc/localtime"));
            ASSERT_EQ(0, symlink("/usr/share/zoneinfo/Timezone/Fiji", "/etc/localtime"));
        }
        if (c.preTZ != nullptr) {
            // The C library keeps the rules it loaded until the next tzset. Removing the variable
            // afterwards leaves EST5EDT loaded while the call itself sees no TZ.
            setenv("TZ", c.preTZ, 1);
            tzset();
            unsetenv("TZ");
        } else {
            // Loads the zone file just prepared, otherwise the rules from the row before would
            // still be in force.
            tzset();
        }
        QLIBCErrSet(0);
        ASSERT_EQ(c.rc, DRAVZoneSet(c.zone, 0));
        EXPECT_EQ(c.tz, ReadFile("/etc/TZ"));
        char key[64] = "";
        ASSERT_GT(QLIBCFileGetKeyValue("/etc/dravinfo.conf", "timezone", key, sizeof(key), 0), 0);
        // A refused name must leave the places untouched, so the old values are compared and the
        // checks for a stored zone are skipped.
        if (c.stored == nullptr) {
            EXPECT_EQ(0x0D00, QLIBCErrGet());
            EXPECT_EQ("old zone", ReadFile("/etc/localtime"));
            EXPECT_STREQ("Old", key);
            EXPECT_EQ("ZONE=Timezone/Old\nUTC=false\nARC=false\n",
                      ReadFile("/etc/sysconfig/clock"));
            EXPECT_FALSE(Exists(kMinutesWest));
            continue;
        }
        struct stat st;
        // lstat looks at the name itself, so a link left in place would not pass as a regular
        // file.
        ASSERT_EQ(0, lstat("/etc/localtime", &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(Zone(strcmp(c.stored, "Fiji") == 0 ? "Fiji" : "Tokyo"),
                  ReadFile("/etc/localtime"));
        // In the link row "/etc/localtime" pointed at Fiji. Writing Tokyo through it would have
        // destroyed Fiji's zone data, so the link has to be replaced.
        EXPECT_EQ(Zone("Fiji"), ReadFile(std::string(kZoneDir) + "Fiji"))
            << "written through a link";
        EXPECT_STREQ(c.stored, key);
        EXPECT_EQ("timezone=\"" + std::string(c.stored) + "\"",
                  testsupport::ReadLines("/etc/dravinfo.conf").back());
        // The ZONE and UTC lines are rewritten, while the ARC line passes through unchanged.
        EXPECT_EQ("ZONE=Timezone/" + std::string(c.stored) + "\nUTC=" + c.utc + "\nARC=false\n",
                  ReadFile("/etc/sysconfig/clock"));
        EXPECT_FALSE(Exists("/etc/sysconfig/clock.tmp"));
        EXPECT_EQ(c.minutesWest, ReadFile(kMinutesWest));
        // The preset -1 is neither answer, so the reader must have set the value itself.
        int dst = -1;
        ASSERT_EQ(0, DRAVZoneIsDayLightSaving(&dst));
        EXPECT_EQ(strcmp(c.utc, "true") == 0 ? 1 : 0, dst);
    }
    EXPECT_EQ(-1, DRAVZoneSet(nullptr, 0));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

// A clock file that cannot be written (its file system is full) stays whole and
// no temporary file is left; the zone file was already changed.
TEST(TimeZone, AClockFileThatCannotBeWrittenStaysWhole) {
    Zones();
    Before before;
    testsupport::Mounts mounts;
    // A small file system of its own can be filled up without affecting the other places the call
    // writes to.
    mounts.Tmpfs("clock", "/etc/sysconfig", 1);
    const std::string clock = "ZONE=Timezone/Old\nUTC=false\nARC=false\n";
    // Written again because the mount hides the file that Before made, and written before the
    // filler takes the space.
    WriteFile("/etc/sysconfig/clock", clock);
    {
        qlibc::Fd fd(open("/etc/sysconfig/filler", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        ASSERT_TRUE(fd.Ok());
        const std::string block(4096, 'x');
        // Writes whole blocks until one fails. Nothing runs between that write and the errno
        // check, so the check sees the reason the loop ended.
        while (write(fd.Get(), block.data(), block.size()) > 0) {
        }
        ASSERT_EQ(ENOSPC, errno);
    }
    testsupport::LogCapture log;
    EXPECT_EQ(-1, DRAVZoneSet("Tokyo", 0));
    EXPECT_EQ(0x0B00, QLIBCErrGet());
    // The new text is short enough to wait in the stream's buffer, so the full disk only shows
    // when it is flushed. The flush result must be checked before the old file is replaced.
    EXPECT_TRUE(log.Has("DRAVZoneSet\\([0-9]+\\): fflush failed")) << log.Texts().size();
    EXPECT_EQ(clock, ReadFile("/etc/sysconfig/clock"));
    EXPECT_EQ((std::vector<std::string>{"clock", "filler"}),
              testsupport::DirNames("/etc/sysconfig"));
    EXPECT_EQ(Zone("Tokyo"), ReadFile("/etc/localtime"));
}

TEST(TimeZone, GetAndDaylightSaving) {
    testsupport::Appliance().Info({{"timezone", "Asia_Tokyo_x"}});
    int length = 0;
    char small[4];
    EXPECT_EQ(-1, DRAVZoneGet(small, sizeof(small), &length));
    EXPECT_EQ(0x0100, QLIBCErrGet());
    // Here the length includes the terminator: 12 characters and 1 make 13. It is reported even
    // though the 4 byte buffer is refused.
    EXPECT_EQ(13, length);
    length = 0;
    // Null with size 0 asks only for the length and succeeds. Null with a size of 8, below, is a
    // bad argument.
    EXPECT_EQ(0, DRAVZoneGet(nullptr, 0, &length));
    EXPECT_EQ(13, length);
    char name[256];
    EXPECT_EQ(0, DRAVZoneGet(name, sizeof(name), &length));
    EXPECT_STREQ("Asia_Tokyo_x", name);
    EXPECT_EQ(-1, DRAVZoneGet(nullptr, 8, &length));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    EXPECT_EQ(-1, DRAVZoneGet(name, sizeof(name), nullptr));
    // The lock was released each time.
    EXPECT_EQ(0, QLIBCFileLock(0x806, 0));
    EXPECT_EQ(0, QLIBCFileUnlock(0x800));

    testsupport::MakeDirs("/etc/sysconfig");
    // Upper and lower case both count as true. An empty value fails, yet the flag is still set to
    // 0 and does not stay at -1. The first element is spelled as a tuple because the list takes
    // its type from it.
    for (auto [utc, want, rc] :
         {std::tuple{"TRUE", 1, 0}, {"true", 1, 0}, {"false", 0, 0}, {"", 0, -1}}) {
        WriteFile("/etc/sysconfig/clock", std::string("ZONE=Timezone/Tokyo\nUTC=") + utc + "\n");
        int flag = -1;
        EXPECT_EQ(rc, DRAVZoneIsDayLightSaving(&flag)) << utc;
        EXPECT_EQ(want, flag) << utc;
    }
    EXPECT_EQ(-1, DRAVZoneIsDayLightSaving(nullptr));
}

// A line given for a key replaces that key's line or is appended when there is none. A null line
// removes the key, and removing one that is absent still returns 0 and leaves the file as it was.
TEST(TimeZone, NtpConfLines) {
    // The first line mentions "server" inside a comment. It must survive the update of that key,
    // so only the real server line may match.
    const std::string base =
        "# server pool.ntp.org\ndriftfile /var/lib/ntp/drift\nserver old.example\n";
    struct Case {
        const char *key, *line, *after;
    } cases[] = {
        {"server", "server time.example",
         "# server pool.ntp.org\ndriftfile /var/lib/ntp/drift\nserver time.example\n"},
        {"restrict", "restrict default",
         "# server pool.ntp.org\ndriftfile /var/lib/ntp/drift\nserver old.example\nrestrict "
         "default\n"},
        {"driftfile", nullptr, "# server pool.ntp.org\nserver old.example\n"},
        {"restrict", nullptr,
         "# server pool.ntp.org\ndriftfile /var/lib/ntp/drift\nserver old.example\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + (c.line ? c.line : "(remove)"));
        // Each row starts from the same text, so no result depends on the row before.
        WriteFile("/etc/ntp.conf", base);
        EXPECT_EQ(0, DRAVNtpConfLineUpdate(c.key, c.line));
        EXPECT_EQ(c.after, ReadFile("/etc/ntp.conf"));
    }
    EXPECT_EQ(-1, DRAVNtpConfLineUpdate(nullptr, "x"));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

}  // namespace
