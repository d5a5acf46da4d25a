// The power hardware: the power-on schedule in UTC on the device, the EuP bits
// and the hardware events on the device, the second serial port and the ACM
// device (pty slaves of the sandbox's own devpts).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drav_power.h"
#include "drav/inside.h"
#include "support/files.h"
#include "support/sched_fixture.h"
#include "support/update_fixture.h"

using testsupport::WriteFile;

namespace {

// Drives the power code against a simulated machine and compares the exact bytes it sends. Each
// test writes the model, network, schedule and machine state as files, calls one of the entry
// points, then decodes the requests that the machine recorded. Where the model has a second serial
// port, the events are read from pseudo terminals instead. The call record grows until it is
// unlinked, so loops that expect one request remove it on each pass.
const char kConf[] = "/etc/power_sched.conf";
const char kModel[] = "/etc.defaults/dravinfo.conf";

class PowerHw : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile("/.machine-fixture/dev/dravbios", "");
        testsupport::MakeDirs("/etc.defaults");
        WriteFile(kModel, "maxlanport=\"2\"\nsupport_wol=\"yes\"\n");
        // Model values are cached in the process, so a test that rewrites the model file must
        // reset the cache again before its first call.
        drav::power::ResetModelCache();
    }
    // The bytes of every recorded request with the code, in order.
    std::vector<std::string> Requests(const char *szCode) const {
        std::vector<std::string> out;
        // The closing space makes the code match whole. The rest of the line is two hex digits to
        // a byte, so "04fa40" becomes three bytes.
        const std::string prefix = std::string("ioctl ") + szCode + " ";
        for (const std::string &line : machine_.Calls()) {
            if (line.compare(0, prefix.size(), prefix) != 0) continue;
            std::string bytes;
            for (size_t i = prefix.size(); i + 1 < line.size(); i += 2)
                bytes += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
            out.push_back(bytes);
        }
        return out;
    }
    testsupport::MachineFixture machine_;
};

TEST_F(PowerHw, PowerOnScheduleInUtc) {
    // A POSIX zone has its sign reversed: "CST-8" is eight hours ahead of UTC. 06:30 there is
    // 22:30 on the day before, so mask 2 rotates down to 1. For "EST5", 21:00 is 02:00 on the next
    // day, and mask 64 wraps round to 1. The two New York cases differ only in the date: 07:00 is
    // 11:00 UTC in summer and 12:00 in winter, so the offset must come from the current time.
    const struct {
        const char *zone;
        const char *now;
        int hour = 0, minute = 0, mask;
        int wantHour, wantMinute = 0, wantMask;
    } cases[] = {
        {.zone = "CST-8",
         .now = "2026-12-14 12:00",
         .hour = 6,
         .minute = 30,
         .mask = 2,
         .wantHour = 22,
         .wantMinute = 30,
         .wantMask = 1},
        {.zone = "EST5",
         .now = "2026-12-14 12:00",
         .hour = 21,
         .mask = 64,
         .wantHour = 2,
         .wantMask = 1},
        {.zone = "IST-5:30",
         .now = "2026-12-14 12:00",
         .minute = 15,
         .mask = 127,
         .wantHour = 18,
         .wantMinute = 45,
         .wantMask = 127},
        {.zone = "America/New_York",
         .now = "2026-07-15 12:00",
         .hour = 7,
         .mask = 2,
         .wantHour = 11,
         .wantMask = 2},
        {.zone = "America/New_York",
         .now = "2026-01-15 12:00",
         .hour = 7,
         .mask = 2,
         .wantHour = 12,
         .wantMask = 2},
    };
    WriteFile("/.machine-fixture/eup", "2\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        unlink("/.machine-fixture/calls");
        schedtest::SetNow(c.zone, c.now);
        // The disabled entry comes first, so the count of 1 below shows that it is stored in the
        // file but left out of the request, and that the enabled one moves up to the first slot.
        DRAV_POWER_SCHED e[2] = {{0, 127, 1, 1},
                                 {1, static_cast<int8_t>(c.mask), static_cast<int8_t>(c.hour),
                                  static_cast<int8_t>(c.minute)}};
        ASSERT_EQ(DRAVAutoPowerConfSet(DRAV_POWER_KIND_ON, 2, e), 2);
        ASSERT_EQ(DRAVAutoPowerOnSet(), 0);
        auto recs = Requests("0xC1344B13");
        ASSERT_EQ(recs.size(), 1u);
        const std::string &r = recs[0];
        ASSERT_EQ(r.size(), 308u);
        EXPECT_EQ(testsupport::Word(r, 0), 1u) << "count";
        EXPECT_EQ(testsupport::Word(r, 4), 1u) << "enabled";
        // After the two words for count and enabled, the first slot starts at byte 8 with minute,
        // hour and mask in that order. The 297 bytes behind it must be zero.
        EXPECT_EQ(static_cast<unsigned char>(r[8]), c.wantMinute);
        EXPECT_EQ(static_cast<unsigned char>(r[9]), c.wantHour);
        EXPECT_EQ(static_cast<unsigned char>(r[10]), c.wantMask);
        EXPECT_EQ(r.substr(11), std::string(297, '\0'));
        auto ev = Requests("0xC0884B01");
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(testsupport::Word(ev[0], 0), 0x5700u);
    }
}

TEST_F(PowerHw, AllDisabledIsWrittenUnchanged) {
    schedtest::SetNow("CST-8", "2026-12-14 12:00");
    WriteFile("/.machine-fixture/eup", "2\n");
    // Bit 24 is not set, so this 06:30 entry is disabled. The request still goes out, all zero,
    // and clears what the device held, and the event is 0x5701 instead of 0x5700.
    WriteFile(kConf, "[Power On schedule]\n" + std::to_string(127 << 16 | 6 << 8 | 30) + "\n");
    ASSERT_EQ(DRAVAutoPowerOnSet(), 0);
    auto recs = Requests("0xC1344B13");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0], std::string(308, '\0'));
    auto ev = Requests("0xC0884B01");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(testsupport::Word(ev[0], 0), 0x5701u);
    EXPECT_EQ(testsupport::Word(ev[0], 4), 0u);
}

TEST_F(PowerHw, OutOfRangeEntriesStayInTheRotation) {
    schedtest::SetNow("EST5", "2026-12-14 12:00");
    WriteFile("/.machine-fixture/eup", "2\n");
    // Hour 127 (skipped), and mask -1 at 23:30 (only the weekday bits move).
    WriteFile(kConf, "[Power On schedule]\n" + std::to_string(1 << 24 | 1 << 16 | 127 << 8) + "\n" +
                         std::to_string(1 << 24 | 255 << 16 | 23 << 8 | 30) + "\n");
    ASSERT_EQ(DRAVAutoPowerOnSet(), 0);
    auto recs = Requests("0xC1344B13");
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(testsupport::Word(recs[0], 0), 1u);
    // 23:30 plus five hours is 04:30 on the next day. Seven set weekday bits rotate onto
    // themselves, so the mask byte is 127 and not 255. As the entry with hour 127 takes no slot,
    // this one is the first.
    EXPECT_EQ(static_cast<unsigned char>(recs[0][8]), 30);
    EXPECT_EQ(static_cast<unsigned char>(recs[0][9]), 4);
    EXPECT_EQ(static_cast<unsigned char>(recs[0][10]), 127);

    DRAV_POWERON_HW_SCHED bad = {};
    bad.count = 101;
    bad.enabled = 1;
    EXPECT_EQ(DRAVAutoPowerOnHwSet(&bad), -1);
    // The count is made valid again so that hour 24 is the only reason left to refuse the request.
    // Element 1 of a slot is the hour.
    bad.count = 1;
    bad.slots[0][1] = 24;
    EXPECT_EQ(DRAVAutoPowerOnHwSet(&bad), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_EQ(Requests("0xC1344B13").size(), 1u) << "nothing more sent";
}

// The count includes the directory's own descriptor and the two dot entries, so only the
// difference between two calls means anything.
size_t OpenDescriptors() {
    size_t n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

TEST_F(PowerHw, EupMode) {
    WriteFile("/.machine-fixture/superio", "80\n");  // 0x50
    // Starting from 0x50, "off" clears 0x10 and leaves 0x40, while "on" keeps 0x10 and adds 0x02.
    // In both, the bit 0x40 must survive, so the old value has to be read first.
    const std::string off("\x04\xfa\x40", 3), on("\x04\xfa\x52", 3);
    for (int query : {2, 0, 1}) {
        for (bool wol : {false, true}) {
            for (bool entry : {false, true}) {
                SCOPED_TRACE(std::to_string(query) + (wol ? " wol" : "") + (entry ? " entry" : ""));
                unlink("/.machine-fixture/calls");
                WriteFile("/.machine-fixture/eup", std::to_string(query) + "\n");
                // Only the second port changes, so a single port with "g" must be enough to count
                // as wake on LAN.
                WriteFile("/etc/dravinfo.conf",
                          std::string("eth0_wol_options=\"d\"\neth1_wol_options=\"") +
                              (wol ? "g" : "d") + "\"\n");
                WriteFile(kConf,
                          std::string("[Power On schedule]\n") + (entry ? "25102110\n" : "50\n"));
                size_t before = OpenDescriptors();
                EXPECT_EQ(DRAVEupStatusModify(), 0);
                // Checked before the branch below, so the path that writes nothing must also close
                // what it opened.
                EXPECT_EQ(OpenDescriptors(), before);
                auto writes = Requests("0xC0034BD9");
                if (query == 2) {
                    EXPECT_TRUE(writes.empty());
                    continue;
                }
                ASSERT_EQ(writes.size(), 1u);
                // The whole "or" is the condition of the choice. Wake on LAN gives "off" for both
                // queries, but an enabled entry does so only when the query is not 0: with an
                // entry and no wake on LAN, query 0 gives "on" and query 1 gives "off".
                EXPECT_EQ(writes[0], wol || (query != 0 && entry) ? off : on);
            }
        }
    }
}

// A pty slave of the sandbox's own devpts linked at a serial port's path; the
// master reads what was written.
class Pty {
  public:
    // Each in a devpts instance of its own at dir.
    Pty(const char *szLink, const std::string &dir) {
        testsupport::MakeDirs(dir);
        // A new instance numbers its terminals separately, and its "ptmx" has no access rights
        // unless a mode is given. The checks here are EXPECT because a fatal ASSERT does not
        // compile in a constructor.
        EXPECT_EQ(mount("devpts", dir.c_str(), "devpts", 0, "newinstance,ptmxmode=0666"), 0);
        master_ = open((dir + "/ptmx").c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        // A slave stays locked until this call, and opening it earlier would fail.
        EXPECT_EQ(unlockpt(master_), 0);
        unsigned n = 0;
        EXPECT_EQ(ioctl(master_, TIOCGPTN, &n), 0);
        // The path is built by hand because the slave lives in this instance's directory, not in
        // "/dev/pts".
        const std::string slave = dir + "/" + std::to_string(n);
        const char *name = slave.c_str();
        testsupport::MakeDirs("/dev");
        unlink(szLink);
        EXPECT_EQ(symlink(name, szLink), 0);
        slave_ = open(name, O_RDWR | O_NOCTTY);  // keeps the line up between the writes
    }
    ~Pty() {
        close(slave_);
        close(master_);
    }
    std::string Read() const {
        std::string out;
        struct pollfd p = {master_, POLLIN, 0};
        // Reading ends once the line has been silent for 200 ms, so no output gives an empty
        // string. Each call drains the line, and the next one sees only newer bytes.
        while (poll(&p, 1, 200) > 0) {
            char buf[256];
            ssize_t n = read(master_, buf, sizeof(buf));
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

  private:
    int master_ = -1;
    int slave_ = -1;
};

TEST_F(PowerHw, EventsOnTheSerialPorts) {
    WriteFile(kModel, "supportuart2=\"yes\"\nsupport_acm=\"YES\"\n");
    drav::power::ResetModelCache();
    Pty uart("/dev/ttyS1", "/tmp/pts-uart");
    Pty acm("/dev/ttyACM0", "/tmp/pts-acm");
    EXPECT_EQ(DRAVHwEventSend(0x5700, 0, nullptr), 0);
    EXPECT_EQ(uart.Read(), "s");
    EXPECT_EQ(DRAVHwEventSend(0x5205, 0, nullptr), 0);
    EXPECT_EQ(uart.Read(), "LA1");
    // This is the first read of the ACM side, so it also shows that the 0x5700 event above wrote
    // nothing there.
    EXPECT_EQ(acm.Read(), "1");
    EXPECT_EQ(DRAVHwEventSend(0x1234, 0, nullptr), 0);
    // The length is explicit because a plain "\0" literal would make an empty string. An unknown
    // event is sent as one zero byte.
    EXPECT_EQ(uart.Read(), std::string("\0", 1));
    EXPECT_EQ(DRAVHwEventSend(0x5301, 0, nullptr), 0);
    EXPECT_EQ(uart.Read(), "3");
    auto calls = machine_.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "pause 1200"), calls.end());
    EXPECT_EQ(DRAVHwEventSend(0x5700, 3, nullptr), -1) << "a length without a text";
    // With a second serial port in the model, none of these events goes to the device.
    EXPECT_TRUE(Requests("0xC0884B01").empty());
}

TEST_F(PowerHw, EventOnTheDevice) {
    const std::string text(200, 'x');
    EXPECT_EQ(DRAVHwEventSend(0x5700, 200, text.c_str()), 0);
    auto ev = Requests("0xC0884B01");
    ASSERT_EQ(ev.size(), 1u);
    ASSERT_EQ(ev[0].size(), 136u);
    EXPECT_EQ(testsupport::Word(ev[0], 0), 0x5700u);
    EXPECT_EQ(testsupport::Word(ev[0], 4), 200u);
    // The 136 bytes are two words and a text of 128. The text is cut to 127 characters and a
    // terminator, while the length word keeps the caller's 200.
    EXPECT_EQ(ev[0].substr(8), std::string(127, 'x') + std::string(1, '\0'));
    // Only a whole line of "bios-fail" names a failing request.
    struct Row {
        std::string fail;
        int result;
    } rows[] = {
        {"0xC0884B01\n", -1},
        {"0xC0000000\n0xC0884B01", -1},              // a last line without its newline
        {std::string(63, 'x') + "0xC0884B01\n", 0},  // a long line that ends with the code
    };
    // In the last row the code starts at character 64. A reader taking 63 characters at a time
    // would see it as a line of its own and fail the request wrongly.
    for (const Row &r : rows) {
        SCOPED_TRACE(r.fail);
        WriteFile("/.machine-fixture/bios-fail", r.fail);
        EXPECT_EQ(DRAVHwEventSend(0x5701, 0, nullptr), r.result);
    }
}

}  // namespace
