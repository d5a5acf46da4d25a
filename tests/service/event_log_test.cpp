// The event log: texts from the language's event file with their arguments,
// one 1024-byte block per event on the log daemon's stream socket (a listener
// in the sandbox), and the hand-over to the HA partner (the stand-in library).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "drav_service.h"
#include "drav/inside.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/stream_listener.h"

using testsupport::WriteFile;

namespace {

// These tests run the event log from the text file to the socket and the partner library. Env
// fixes the clock, the zone, the user and the event file, so that whole messages can be compared
// byte for byte. DRAVLogEventTextGet turns an id and its arguments into a text. DRAVLogSet1 puts
// such a text behind a header, sends it to the listener and hands it to the partner according to
// the node's role. Env has to come first in a test, because looked-up texts stay cached within the
// process.
constexpr const char *kEvents = "/usr/drav/dravsdk/texts/enu/events";
constexpr const char *kSocket = "/var/run/syslog";
constexpr const char *kHaCalls = "/tmp/dravha_stub.calls";

struct Env {
    Env() {
        // Sections and misses are remembered even after the file is gone, so without this a test
        // could be answered from what an earlier one had read.
        drav::log::ResetCaches();
        // The expected times are written in UTC. tzset makes the C library take up the changed
        // variable.
        setenv("TZ", "UTC0", 1);
        tzset();
        // This name appears as the user in the blocks and in the lines handed to the partner.
        setenv("USERNAME", "alice", 1);
        testsupport::MakeDirs("/.machine-fixture");
        WriteFile("/.machine-fixture/now", "1700000000\n");  // 2023-11-14T22:13:20 UTC
        WriteFile(kEvents,
                  "[0]\n"
                  "1=Share @1 was created by @2.\n"
                  "2=\n"
                  "[11100000]\n"
                  "11100001=@1 and @1 again, @2, @5 stays\n"
                  "11100002=Backup @1 @3 @4 done\n");
    }
};

// The caller owns the returned text and releases it with free, which the pointer does here after
// the string has been copied. A null result becomes "(null)", since a std::string cannot be built
// from a null pointer.
std::string Text(unsigned long id, const char *a1, const char *a2 = nullptr,
                 const char *a3 = nullptr, const char *a4 = nullptr) {
    std::unique_ptr<char, decltype(&free)> t(DRAVLogEventTextGet(id, "enu", a1, a2, a3, a4), free);
    return t ? t.get() : "(null)";
}

TEST(EventLog, TextsWithTheirArguments) {
    Env env;
    // The id picks the section and the key, both in hex: 0x11100001 is looked up in "[11100000]"
    // under its whole id "11100001", while 0x1 is looked up in "[0]" under "1".
    struct Case {
        unsigned long id;
        const char *a1, *a2 = nullptr, *a3 = nullptr, *a4 = nullptr;
        const char *text;
    } cases[] = {
        // Below 0x100000: the section "0".
        {.id = 0x1, .a1 = "docs", .a2 = "bob", .text = "Share docs was created by bob."},
        // A missing or empty argument keeps its marker; '@5' is no marker.
        {.id = 0x1, .a1 = "docs", .text = "Share docs was created by @2."},
        {.id = 0x1, .a1 = "docs", .a2 = "", .text = "Share docs was created by @2."},
        // A repeated marker is filled each time, beyond the text and arguments' sum.
        {.id = 0x11100001,
         .a1 = "a-long-argument",
         .a2 = "x",
         .text = "a-long-argument and a-long-argument again, x, @5 stays"},
        {.id = 0x11100002, .a1 = "b", .a3 = "c", .a4 = "d", .text = "Backup b c d done"},
        // An empty text gives no text.
        {.id = 0x2, .a1 = "x", .text = "(null)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, Text(c.id, c.a1, c.a2, c.a3, c.a4));
    }
    // All NULL arguments: the markers stay.
    EXPECT_EQ("Share @1 was created by @2.", Text(0x1, nullptr));
    // This form has slashes and a blank, unlike the dashes and the "T" in the blocks sent to the
    // daemon.
    EXPECT_STREQ("2023/11/14 22:13:20", DRAVLogTimeStrGet(1700000000));
}

// A miss is remembered like a hit, both for an unknown event in a known section and for an unknown
// section. An event added to the file later is therefore not seen until the caches are reset.
TEST(EventLog, UnknownEventIsLoggedOnceThenCached) {
    Env env;
    testsupport::LogCapture log;
    EXPECT_EQ("(null)", Text(0x7, "x"));
    EXPECT_TRUE(log.Has(".*event 7 not found in 0"));
    EXPECT_EQ("(null)", Text(0x22200001, "x"));
    EXPECT_TRUE(log.Has(".*section 22200000 not found in " + std::string(kEvents)));
    // The next look-up reads nothing: the file is gone, and nothing is logged.
    ASSERT_EQ(0, unlink(kEvents));
    // The earlier misses did log, so the capture is emptied to make the last check speak for the
    // cached look-ups alone.
    log.Clear();
    EXPECT_EQ("(null)", Text(0x7, "x"));
    // Event 1 had not been asked for before the file went. That it is still answered shows that
    // the miss on event 7 had kept the whole section.
    EXPECT_EQ("Share a was created by b.", Text(0x1, "a", "b"));
    EXPECT_TRUE(log.Texts().empty());
}

TEST(EventLog, OneBlockPerEvent) {
    Env env;
    testsupport::StreamListener daemon(kSocket);
    // The number in angle brackets is the syslog priority, facility times 8 plus severity. Levels
    // 1, 2 and 3 give 14, 12 and 11, which is facility 1 with severities 6, 4 and 3. Level 4 gives
    // 7, severity 7 with facility 0. Kind 9 has no name, which leaves two blanks before the user.
    struct Case {
        int kind, level;
        unsigned long id;
        const char *a1, *a2 = nullptr;
        const char *head;  // the block's text
    } cases[] = {
        {.kind = 1,
         .level = 1,
         .id = 0x1,
         .a1 = "docs",
         .a2 = "bob",
         .head = "<14>2023-11-14T22:13:20 System alice:\tShare docs was created by bob."},
        {.kind = 3,
         .level = 2,
         .id = 0x1,
         .a1 = "docs",
         .head = "<12>2023-11-14T22:13:20 Connection alice:\tShare docs was created by @2."},
        // An empty argument shows a blank.
        {.kind = 5,
         .level = 3,
         .id = 0x1,
         .a1 = "",
         .a2 = "x",
         .head = "<11>2023-11-14T22:13:20 Backup alice:\tShare   was created by x."},
        {.kind = 7,
         .level = 4,
         .id = 0x11100002,
         .a1 = "n",
         .head = "<7>2023-11-14T22:13:20 NetworkBackup alice:\tBackup n @3 @4 done"},
        {.kind = 9,
         .level = 1,
         .id = 0x1,
         .a1 = "a",
         .a2 = "b",
         .head = "<14>2023-11-14T22:13:20  alice:\tShare a was created by b."},
        {.kind = 4,
         .level = 1,
         .id = 0x1,
         .a1 = "a",
         .a2 = "b",
         .head = "<14>2023-11-14T22:13:20 CurrentConnection alice:\tShare a was created by b."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(0, DRAVLogSet1(c.kind, c.level, c.id, c.a1, c.a2, nullptr, nullptr));
    // Each event arrives on a connection of its own, in the order sent, so the index into the rows
    // also serves for the blocks.
    std::vector<std::string> got = daemon.Connections();
    ASSERT_EQ(std::size(cases), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(cases[i].head);
        ASSERT_EQ(1024u, got[i].size());
        std::string head(cases[i].head);
        EXPECT_EQ(head, got[i].substr(0, head.size()));
        // The rest of the block must be zero bytes and not leftovers. The first row's text has 68
        // characters, so 956 zeros follow it.
        EXPECT_EQ(std::string(1024 - head.size(), '\0'), got[i].substr(head.size()));
    }
    // An unknown event sends nothing.
    EXPECT_EQ(-1, DRAVLogSet1(1, 1, 0x9, "a", nullptr, nullptr, nullptr));
    // The listener counts connections since it was made, so an unchanged number means that the
    // failed call did not even connect.
    EXPECT_EQ(std::size(cases), daemon.Connections().size());
    // A text longer than a block is cut there.
    std::string longText(3000, 'x');
    EXPECT_EQ(0, DRAVLogSyslogSend(1, 1, longText.c_str(), nullptr));
    got = daemon.Connections();
    ASSERT_EQ(std::size(cases) + 1, got.size());
    EXPECT_EQ(1024u, got.back().size());
    // The last byte stays zero, so at most 1023 bytes of a block carry text, header included.
    EXPECT_EQ('\0', got.back().back());
    EXPECT_EQ(-1, DRAVLogSyslogSend(1, 1, nullptr, "u"));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
    DRAV_SYSLOG_MSG noKind = {1, 6, "t", "h", nullptr, "m"};
    EXPECT_EQ(-1, DRAVLogSyslogSocketWrite(-1, &noKind));
}

// The HA partner by role; without a listener the event is lost (-1) and still handed over.
TEST(EventLog, HandOverByRoleWithoutDaemon) {
    Env env;
    testsupport::Appliance().Defaults({{"support_ha", "yes"}}).Info({{"runha", "yes"}});
    WriteFile("/usr/drav/dravha/lib/libdravha.so", testsupport::ReadFile(DRAVHA_STUB), 0755);
    testsupport::LogCapture log;
    for (int role = 0; role <= 3; ++role) {
        WriteFile("/tmp/dravha_stub.state", "HANodeRoleGet=" + std::to_string(role) + "\n");
        // The role is also the event's first argument, so each recorded line tells which role
        // produced it.
        const std::string arg = std::to_string(role);
        EXPECT_EQ(-1, DRAVLogSet1(5, 2, 0x1, arg.c_str(), "bob", nullptr, nullptr));
    }
    EXPECT_TRUE(log.Has(".*Fail to send syslog to remote server\\."));
    EXPECT_TRUE(log.Has(".*Error connecting to target server: .*"));
    std::vector<std::string> handed;
    for (const std::string &line : testsupport::ReadLines(kHaCalls)) {
        // Just the message calls matter here; other recorded lines are passed over. The "nice"
        // field at the end is cut off because it is not part of what is compared, and a line
        // without it is kept whole.
        if (line.rfind("HALogMessage", 0) != 0) continue;
        handed.push_back(line.substr(0, line.find("\tnice=")));
    }
    // Role 0 hands over nothing, role 1 writes, role 2 sends, and role 3 does both, the write
    // first.
    const std::vector<std::string> want = {
        "HALogMessageWrite\t5\t2\tShare 1 was created by bob.\talice",
        "HALogMessageSend\t5\t2\tShare 2 was created by bob.\talice",
        "HALogMessageWrite\t5\t2\tShare 3 was created by bob.\talice",
        "HALogMessageSend\t5\t2\tShare 3 was created by bob.\talice",
    };
    EXPECT_EQ(want, handed);
    // A failing partner makes the result -1 even with the daemon listening.
    testsupport::StreamListener daemon(kSocket);
    WriteFile("/tmp/dravha_stub.state", "HANodeRoleGet=2\nHALogMessageSend=-1\n");
    EXPECT_EQ(-1, DRAVLogSet1(5, 2, 0x1, "x", "y", nullptr, nullptr));
    EXPECT_TRUE(log.Has(".*Failed to send syslog to remote node\\."));
    WriteFile("/tmp/dravha_stub.state", "HANodeRoleGet=2\n");
    // The same event succeeds once the partner's failure is taken away, so the -1 before it came
    // from the partner.
    EXPECT_EQ(0, DRAVLogSet1(5, 2, 0x1, "x", "y", nullptr, nullptr));
    // Both events reached the daemon: a failing partner changes the result but does not hold back
    // the local log.
    EXPECT_EQ(2u, daemon.Connections().size());
}

}  // namespace
