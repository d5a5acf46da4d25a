// The conversion of the old binary event-log rings into text logs: rings made
// here (unwrapped, wrapped, empty, damaged), the texts from an event catalogue
// of the test's own, each conversion run twice; a text log that already has
// lines gets the converted ones after them, and a ring whose text could not be
// written stays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "drav/inside.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "updater/configupdate/configupdate.h"

using testsupport::Exists;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

constexpr const char kRingPath[] = "/var/log/dravsys.log";
constexpr const char kTextPath[] = "/var/log/dravlog/dravsys.log";
constexpr uint32_t kT0 = 1700000000;  // 2023/11/14 22:13:20 UTC

std::string Le16(unsigned v) {
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}
std::string Le32(uint32_t v) {
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

// One record: its length word and body. sizes: the string lengths the body
// announces, when they are not the strings' own.
struct Rec {
    unsigned level;
    uint32_t time;
    uint32_t id;
    std::string actor, arg1, arg2 = "";
    std::vector<unsigned> sizes = {};

    std::string Bytes() const {
        const std::string s[6] = {"unused", actor, arg1, arg2, "", ""};
        std::vector<unsigned> n = sizes;
        if (n.empty())
            for (const std::string &x : s) n.push_back(static_cast<unsigned>(x.size()));
        std::string body = Le16(level) + Le32(time) + Le16(n[0]) + Le16(n[1]) + Le32(id) +
                           Le16(n[2]) + Le16(n[3]) + Le16(n[4]) + Le16(n[5]);
        for (const std::string &x : s) body += x;
        return Le16(static_cast<unsigned>(body.size() + 2)) + body;
    }
};

std::string Records(const std::vector<Rec> &recs) {
    std::string out;
    for (const Rec &r : recs) out += r.Bytes();
    return out;
}

// A ring file: the header with start and end, then the record area.
std::string Ring(uint32_t start, uint32_t end, const std::string &area) {
    return std::string(8, '\0') + Le32(start) + Le32(end) + area;
}

const Rec kA{3, kT0, 0x1, "admin", "docs"};
const Rec kB{2, kT0 + 1, 0x2, "bob", "10.0.0.7", "ssh"};
const Rec kC{0, kT0 + 2, 0x1, "carol", "photo"};
const Rec kD{1, kT0 + 3, 0x1, "dave", "music"};
const Rec kUnknown{0, kT0, 0x3, "eve", "x"};
const std::string kLineA = "err\t2023/11/14 22:13:20\tadmin:\tShare docs was created.\n";
const std::string kLineB = "warning\t2023/11/14 22:13:21\tbob:\tLogin from 10.0.0.7 by ssh.\n";
const std::string kLineC = "info\t2023/11/14 22:13:22\tcarol:\tShare photo was created.\n";
const std::string kLineD = "info\t2023/11/14 22:13:23\tdave:\tShare music was created.\n";

struct Env {
    Env() {
        drav::log::ResetCaches();
        setenv("TZ", "UTC0", 1);
        tzset();
        testsupport::MakeDirs("/var/log");
        WriteFile("/usr/drav/dravsdk/texts/enu/events",
                  "[0]\n1=Share @1 was created.\n2=Login from @1 by @2.\n");
    }
    ~Env() { drav::log::ResetCaches(); }
    testsupport::Appliance appliance;
};

// Wrapped: the newest records from 16, the oldest from start to the end of the
// file; the slack behind the oldest ones is zeros.
std::string WrappedRing() {
    const std::string newer = Records({kC, kD});
    const std::string gap(40, '\0');
    const std::string older = Records({kA, kB});
    const uint32_t start = static_cast<uint32_t>(16 + newer.size() + gap.size());
    return Ring(start, static_cast<uint32_t>(16 + newer.size()),
                newer + gap + older + std::string(12, '\0'));
}

}  // namespace

TEST(LogConvert, RingsBecomeTextLinesInTheOrderWritten) {
    const std::string two = Records({kA, kB});
    const std::string truncated = kC.Bytes().substr(0, 20);
    const std::string bad = Rec{0, kT0, 0x1, "x", "y", "", {2, 1, 500, 0, 0, 0}}.Bytes();
    struct Case {
        const char *name;
        std::string ring;
        std::string text;  // of the text log after the run
        bool kept;         // the ring stays
    } cases[] = {
        {"Unwrapped", Ring(16, 16 + static_cast<uint32_t>(two.size()), two + kC.Bytes()),
         kLineA + kLineB, false},
        {"Wrapped", WrappedRing(), kLineA + kLineB + kLineC + kLineD, false},
        {"StartIsEnd", Ring(16, 16, two), "", false},
        {"OversizedStringLengths",
         Ring(16, static_cast<uint32_t>(16 + two.size() + bad.size() + kC.Bytes().size()),
              kA.Bytes() + bad + kB.Bytes() + kC.Bytes()),
         kLineA + kLineB + kLineC, false},
        {"TruncatedLastRecord", Ring(16, 16 + 500, two + truncated), kLineA + kLineB, false},
        {"UnknownEvent", Ring(16, 1000, kA.Bytes() + kUnknown.Bytes() + kB.Bytes()),
         kLineA + kLineB, false},
        // A length of 1 in the older segment ends the file: the newer one is not read.
        {"LengthOneEndsTheFile",
         Ring(16 + static_cast<uint32_t>(kC.Bytes().size()) + 4,
              16 + static_cast<uint32_t>(kC.Bytes().size()),
              kC.Bytes() + std::string(4, '\0') + kA.Bytes() + Le16(1)),
         kLineA, false},
        // A zero length ends the one segment before end.
        {"ZeroLengthEndsTheSegment", Ring(16, 1000, kA.Bytes() + Le16(0) + kB.Bytes()), kLineA,
         false},
        // Records cannot be found without a header: the ring is no ring to remove.
        {"ShortHeader", std::string(12, '\0'), "", true},
        {"StartBeforeTheRecordArea", Ring(8, 100, two), "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Env env;
        (void)unlink(kTextPath);
        WriteFile(kRingPath, c.ring);
        for (int run = 0; run < 2; ++run) {
            SCOPED_TRACE(run);
            testsupport::LogCapture log;
            EXPECT_EQ(UpdateLogConvert(), c.kept ? -1 : 0);
            if (run == 0 || c.kept)
                EXPECT_TRUE(
                    log.Has("updater_lib:[0-9]+ Log Convert /var/log/dravsys.log to "
                            "/var/log/dravlog/dravsys.log"));
            else
                EXPECT_TRUE(log.Texts().empty());
            if (c.kept) {
                EXPECT_TRUE(
                    log.Has("updater_lib:[0-9]+ Bad log ring header in "
                            "/var/log/dravsys.log, kept"));
                EXPECT_EQ(ReadFile(kRingPath), c.ring);
                EXPECT_FALSE(Exists(kTextPath));
            } else {
                EXPECT_FALSE(Exists(kRingPath));
                EXPECT_EQ(ReadFile(kTextPath), c.text);
            }
        }
        struct stat st;
        ASSERT_EQ(stat("/var/log/dravlog", &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        (void)unlink(kRingPath);
    }
}

TEST(LogConvert, TextLogsGetTheConvertedLinesAfterTheirOwn) {
    Env env;
    const std::string ringA = Ring(16, 1000, kA.Bytes());
    const std::string ringB = Ring(16, 1000, kB.Bytes() + kC.Bytes());
    testsupport::MakeDirs("/var/log/dravlog");
    // A last line without its newline gets one before the converted lines.
    WriteFile(kTextPath, "info\t2023/11/14 22:00:00\tx:\tearlier", 0600);
    WriteFile(kRingPath, ringA);
    EXPECT_EQ(UpdateLogConvert(), 0);
    const std::string once = "info\t2023/11/14 22:00:00\tx:\tearlier\n" + kLineA;
    EXPECT_EQ(ReadFile(kTextPath), once);
    struct stat st;
    ASSERT_EQ(stat(kTextPath, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // A second ring (a later conversion) appends.
    WriteFile(kRingPath, ringB);
    EXPECT_EQ(UpdateLogConvert(), 0);
    EXPECT_EQ(ReadFile(kTextPath), once + kLineB + kLineC);
    // A run that ended between the text's rewrite and the ring's removal: the
    // lines are there already, so only the ring goes.
    WriteFile(kRingPath, ringB);
    EXPECT_EQ(UpdateLogConvert(), 0);
    EXPECT_EQ(ReadFile(kTextPath), once + kLineB + kLineC);
    EXPECT_FALSE(Exists(kRingPath));
}

TEST(LogConvert, EveryLogInTurnAndTheOnesThatStay) {
    Env env;
    testsupport::MakeDirs("/var/log/dravlog");
    // dravconn cannot be read, dravbackup's text log not written (its place is a
    // directory), dravnetbkp converts; the three others are absent.
    testsupport::MakeDirs("/var/log/dravconn.log");
    testsupport::MakeDirs("/var/log/dravlog/dravbackup.log");
    const std::string ring = Ring(16, 1000, kA.Bytes());
    WriteFile("/var/log/dravbackup.log", ring);
    WriteFile("/var/log/dravnetbkp.log", ring);
    testsupport::LogCapture log;
    EXPECT_EQ(UpdateLogConvert(), -1);
    const std::vector<std::string> expected = {
        "updater_lib:[0-9]+ Log Convert /var/log/dravconn.log to /var/log/dravlog/dravconn.log",
        "updater_lib:[0-9]+ input log file open failed \\[21\\]",
        "updater_lib:[0-9]+ Log Convert /var/log/dravbackup.log to "
        "/var/log/dravlog/dravbackup.log",
        "updater_lib:[0-9]+ output log file open failed \\[21\\]",
        "updater_lib:[0-9]+ Log Convert /var/log/dravnetbkp.log to "
        "/var/log/dravlog/dravnetbkp.log",
    };
    ASSERT_EQ(log.Texts().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(log.Has(expected[i])) << i;
    EXPECT_EQ(ReadFile("/var/log/dravbackup.log"), ring);
    EXPECT_EQ(ReadFile("/var/log/dravlog/dravnetbkp.log"), kLineA);
    EXPECT_FALSE(Exists("/var/log/dravnetbkp.log"));
    EXPECT_FALSE(Exists("/var/log/dravlog/dravsys.log"));
}

TEST(LogConvert, ARingWhoseTextDoesNotFitStays) {
    Env env;
    testsupport::MountTmpfs("tmpfs", "/var/log/dravlog", 1);
    WriteFile(kTextPath, kLineD);
    // About 1.4 MiB of text on a volume of 1 MiB.
    std::string area;
    for (int i = 0; i < 24000; ++i) area += kA.Bytes();
    const std::string ring = Ring(16, static_cast<uint32_t>(16 + area.size()), area);
    WriteFile(kRingPath, ring);
    testsupport::LogCapture log;
    EXPECT_EQ(UpdateLogConvert(), -1);
    EXPECT_TRUE(
        log.Has("updater_lib:[0-9]+ Failed to write /var/log/dravlog/dravsys.log "
                "\\[[0-9]+\\], /var/log/dravsys.log kept"));
    EXPECT_EQ(ReadFile(kRingPath), ring);
    EXPECT_EQ(ReadFile(kTextPath), kLineD);
}

TEST(LogConvert, RecordConverterReadsOnlyWithinTheBody) {
    Env env;
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);
    ASSERT_NE(out, nullptr);
    const std::string body = kA.Bytes().substr(2);
    // Every cut of a well-formed body is too short for what it announces.
    for (size_t n = 0; n < body.size(); ++n)
        EXPECT_EQ(UpdateLogRecordConvert(out, body.data(), n), 0);
    EXPECT_EQ(UpdateLogRecordConvert(out, body.data(), body.size()), 0);
    EXPECT_EQ(UpdateLogRecordConvert(nullptr, body.data(), body.size()), 0);
    ASSERT_EQ(fclose(out), 0);
    EXPECT_EQ(std::string(buf, size), kLineA);
    free(buf);
}
