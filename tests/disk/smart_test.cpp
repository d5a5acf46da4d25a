// SMART over the four command paths: the bytes each path sends, the values,
// thresholds, identity and temperatures read back, the SCSI SMART switch and
// the disk temperature and description end to end. The drive answers come from
// the machine fixture ("/.machine-fixture/drive/<name>/").
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cxx/caches.h"
#include "drav_disk.h"
#include "drav_smart.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/update_fixture.h"

using testsupport::WriteFile;
using Bytes = std::vector<unsigned char>;

namespace {

// The path ends in a slash, so callers append a file name directly.
std::string DriveDir(const std::string &name) {
    return "/.machine-fixture/drive/" + name + "/";
}

// The key is the request as the fixture logs it, such as cmd-b000d001, and the extension says what
// is answered: data, errno, status or sense. Error numbers and statuses are written as decimal
// text, so {'2', '2'} means 22. A later answer for the same key replaces the earlier one.
void Answer(const std::string &name, const std::string &key, const Bytes &data,
            const std::string &ext = "data") {
    testsupport::MakeDirs(DriveDir(name));
    WriteFile(DriveDir(name) + key + "." + ext, std::string(data.begin(), data.end()));
}

// Reading the log also deletes it, so the next call returns just what was sent in between. Some
// tests call this purely to drop earlier requests.
std::vector<std::string> Requests(const std::string &name) {
    std::vector<std::string> lines = testsupport::ReadLines(DriveDir(name) + "requests");
    unlink((DriveDir(name) + "requests").c_str());
    return lines;
}

// A values sector with the attributes {id, raw byte 0}.
Bytes Values(const std::vector<std::pair<int, int>> &attrs) {
    // Entries are 12 bytes long and start at byte 2, with the id first and the raw value from the
    // sixth byte. The second pair {194, 30} therefore puts 194 at byte 14 and 30 at byte 19.
    Bytes v(512, 0);
    for (size_t i = 0; i < attrs.size(); ++i) {
        v[2 + 12 * i] = static_cast<unsigned char>(attrs[i].first);
        v[2 + 12 * i + 5] = static_cast<unsigned char>(attrs[i].second);
    }
    return v;
}

// Sets the last byte so that all 512 add up to 0 modulo 256. For Values({{1, 6}}) the first 511
// bytes sum to 7, so byte 511 becomes 0xF9. The old byte 511 is left out of the sum because it is
// overwritten.
Bytes Summed(Bytes v) {
    unsigned char sum = 0;
    for (size_t i = 0; i < 511; ++i) sum = static_cast<unsigned char>(sum + v[i]);
    v[511] = static_cast<unsigned char>(0x100 - sum);
    return v;
}

// An ATA identify string: the two bytes of each word swapped.
void PutAtaString(Bytes *pId, size_t at, const std::string &text, size_t n) {
    std::string s = text;
    // Short text is padded with blanks, as the field has a fixed width. n must be even, since the
    // loop takes two characters at a time: "WD" is stored as "DW".
    s.resize(n, ' ');
    for (size_t i = 0; i < n; i += 2) {
        (*pId)[at + i] = static_cast<unsigned char>(s[i + 1]);
        (*pId)[at + i + 1] = static_cast<unsigned char>(s[i]);
    }
}

// sda: plain ATA; sdm: on the Marvell SoC driver; sdc: a SAS disk; sdd: SATA
// behind a SAS controller on the Marvell driver.
class Smart : public ::testing::Test {
  protected:
    // The empty file systems must be mounted before the disks are added, or they would hide the
    // new entries. The driver name and the SAS end device are what the choice of command path
    // depends on.
    void SetUp() override {
        testsupport::CoverWithTmpfs("/sys/block");
        testsupport::CoverWithTmpfs("/sys/class");
        const std::string marvell = "mvSata\n", ahci = "ahci\n";
        testsupport::SysDisk("sda", "A\n", "running\n", &ahci);
        testsupport::SysDisk("sdm", "M\n", "running\n", &marvell);
        testsupport::SysDisk("sdc", "C\n", "running\n", &ahci);
        testsupport::SysDisk("sdd", "D\n", "running\n", &marvell);
        // sdc speaks SAS itself ("ssp"), while sdd is a SATA disk behind a SAS controller. That
        // difference separates the SCSI path from the SAT path.
        testsupport::SasEndDevice("sdc", 1, "ssp");
        testsupport::SasEndDevice("sdd", 2, "sata");
        for (const char *d : {"sda", "sdm", "sdc", "sdd"}) testsupport::MakeDirs(DriveDir(d));
    }
    // Both members are built before SetUp runs and destroyed in reverse order, so machine_ goes
    // while appliance_ still exists.
    testsupport::Appliance appliance_;
    testsupport::MachineFixture machine_;
};

// Opens the device anew for one command and closes it before returning, so no descriptor is
// carried from one row or check to the next.
int Send(SMART_COMMAND_INTERFACE iface, const char *dev, int command, unsigned char *buf) {
    int fd = open(dev, O_RDONLY);
    int rc = iface(fd, command, buf);
    close(fd);
    return rc;
}

}  // namespace

// Ties the path chosen for a disk to the exact bytes that path sends. Command 1 shows how they
// relate: ATA sends b000d001, Marvell puts the same four bytes behind a six-byte header, and SAT
// carries b0 and d0 inside a sixteen-byte command.
TEST_F(Smart, PathsAndTheBytesTheySend) {
    EXPECT_EQ(SmartCommandInterfaceGet("/dev/sda"), &ata_command_interface);
    EXPECT_EQ(SmartCommandInterfaceGet("/dev/sdm"), &marvell_command_interface);
    EXPECT_EQ(SmartCommandInterfaceGet("/dev/sdc"), &sas_command_interface);
    EXPECT_EQ(SmartCommandInterfaceGet("/dev/sdd"), &sat_command_interface)
        << "behind SAS even on the Marvell driver";
    // The two SCSI-based paths differ in their timeouts, 20000 against 30000. In the SG_IO
    // interface dir=-3 reads from the device, -2 writes to it and -1 moves no data.
    const std::string sat = " len=512 timeout=20000 sense=32 id=S";
    const std::string scsiIn = " dir=-3 len=512 timeout=30000 sense=32 id=S";
    // An empty list means that the path must not send anything for that command number.
    struct {
        SMART_COMMAND_INTERFACE iface;
        const char *dev;
        int command;
        std::vector<std::string> sent;
    } const rows[] = {
        {ata_command_interface, "/dev/sda", 0, {"cmd-b001d800"}},
        {ata_command_interface, "/dev/sda", 1, {"cmd-b000d001"}},
        {ata_command_interface, "/dev/sda", 2, {"cmd-b001d101"}},
        {ata_command_interface, "/dev/sda", 3, {"cmd-b006d501"}},
        {ata_command_interface, "/dev/sda", 4, {"cmd-e5000000"}},
        {ata_command_interface, "/dev/sda", 6, {"cmd-e0000000"}},
        {ata_command_interface, "/dev/sda", 7, {"identity", "cmd-ec000001"}},
        {ata_command_interface, "/dev/sda", 8, {"identity", "cmd-a1000001"}},
        {ata_command_interface, "/dev/sda", 5, {}},
        {ata_command_interface, "/dev/sda", 10, {}},
        {sat_command_interface,
         "/dev/sdd",
         1,
         {"sg-85080e00d000010000004f00c200b000 dir=-3" + sat}},
        {sat_command_interface,
         "/dev/sdd",
         0,
         {"sg-85060c00d800000001004f00c200b000 dir=-1 len=0 timeout=20000 sense=32 id=S"}},
        {sat_command_interface,
         "/dev/sdd",
         4,
         {"sg-85062c0000000000000000000000e500 dir=-1 len=0 timeout=20000 sense=32 id=S"}},
        {sat_command_interface,
         "/dev/sdd",
         7,
         {"sg-85080e0000000100000000000000ec00 dir=-3" + sat}},
        {sat_command_interface, "/dev/sdd", 9, {}},
        {marvell_command_interface, "/dev/sdm", 1, {"mv-0c0000000600b000d001 in=540 out=540"}},
        {marvell_command_interface, "/dev/sdm", 5, {"mv-0c0000000600e3000003 in=540 out=540"}},
        {marvell_command_interface, "/dev/sdm", 9, {"mv-probe"}},
        {sas_command_interface, "/dev/sdc", 10, {"sg-12000000240000000000" + scsiIn}},
        {sas_command_interface, "/dev/sdc", 11, {"sg-12018000400000000000" + scsiIn}},
        {sas_command_interface, "/dev/sdc", 15, {"sg-4d004d00000000001000" + scsiIn}},
        {sas_command_interface, "/dev/sdc", 17, {"sg-4d005000000000019400" + scsiIn}},
        {sas_command_interface, "/dev/sdc", 20, {"sg-1a005c00400000000000" + scsiIn}},
        {sas_command_interface,
         "/dev/sdc",
         23,
         {"sg-1b010000010000000000 dir=-1 len=0 timeout=30000 sense=32 id=S"}},
        {sas_command_interface,
         "/dev/sdc",
         24,
         {"sg-35000000000000000000 dir=-1 len=0 timeout=30000 sense=32 id=S"}},
        {sas_command_interface, "/dev/sdc", 26, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.dev) + " " + std::to_string(row.command));
        unsigned char buf[512];
        buf[0] = 3;  // the standby timer of IDLE, the start bit of START STOP UNIT
        (void)Send(row.iface, row.dev, row.command, buf);
        // Adding 5 skips "/dev/" and leaves the fixture's drive name. The result of Send is
        // ignored because no answers are prepared here; the logged bytes are what counts. The 3 in
        // buf[0] shows up as the final 03 of Marvell command 5, and its lowest bit as the 01 in
        // byte 4 of SCSI command 23.
        EXPECT_EQ(Requests(row.dev + 5), row.sent);
    }
}

// Prepares answers for single commands and checks which bytes of them reach the caller's buffer,
// since the position differs between the paths.
TEST_F(Smart, AnswersComeBack) {
    unsigned char buf[512];
    // No answer: ENOTTY; the ATA path records 0x6C00.
    EXPECT_EQ(Send(ata_command_interface, "/dev/sda", 1, buf), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x6C00);
    // The probe: EINVAL means the driver is there.
    Answer("sda", "cmd-probe", {'2', '2'}, "errno");
    // Command 9 asks whether the driver is there, so a particular failure counts as success: errno
    // 22 (EINVAL) gives 0, while 19 (ENODEV) gives -1.
    EXPECT_EQ(Send(ata_command_interface, "/dev/sda", 9, buf), 0);
    Answer("sda", "cmd-probe", {'1', '9'}, "errno");
    EXPECT_EQ(Send(ata_command_interface, "/dev/sda", 9, buf), -1);
    // Data behind the four register bytes; the power mode in the sector count.
    Bytes regs(516, 0);
    // Marks the first data byte; index 515 marks the last one, 4 + 511. Finding them at buf[0] and
    // buf[511] proves that the register bytes were removed and nothing was cut off.
    regs[4] = 0x10;
    regs[515] = 0x7F;
    Answer("sda", "cmd-b000d001", regs);
    ASSERT_EQ(Send(ata_command_interface, "/dev/sda", 1, buf), 0);
    EXPECT_EQ(buf[0], 0x10);
    EXPECT_EQ(buf[511], 0x7F);
    Answer("sda", "cmd-e5000000", {0x50, 0, 0xFF, 0});
    ASSERT_EQ(Send(ata_command_interface, "/dev/sda", 4, buf), 0);
    EXPECT_EQ(buf[0], 0xFF);
    // A disk that is no ATA disk answers the other identify.
    Bytes id(512, 0);
    // Sets the top bit of the first identify word, which is stored low byte first. That swaps the
    // two identify commands: 7 now sends a1 and 8 sends ec, the reverse of the table in the test
    // above.
    id[1] = 0x80;
    Answer("sda", "identity", id);
    // Drops the requests logged so far, or they would appear in the comparison below.
    Requests("sda");
    (void)Send(ata_command_interface, "/dev/sda", 7, buf);
    EXPECT_EQ(Requests("sda"), (std::vector<std::string>{"identity", "cmd-a1000001"}));
    (void)Send(ata_command_interface, "/dev/sda", 8, buf);
    EXPECT_EQ(Requests("sda"), (std::vector<std::string>{"identity", "cmd-ec000001"}));

    // SAT: the power mode from byte 13 of the sense data.
    Bytes sense(32, 0);
    sense[13] = 0x80;
    Answer("sdd", "sg-85062c0000000000000000000000e500", sense, "sense");
    ASSERT_EQ(Send(sat_command_interface, "/dev/sdd", 4, buf), 0);
    EXPECT_EQ(buf[0], 0x80);
    // Marvell: data from where the ATA bytes were.
    Bytes mv(540, 0);
    // One answer serves two commands: command 1 copies data from byte 6, where b0 stood in the
    // request, and command 4 takes its value from byte 9.
    mv[6] = 0x42;
    mv[9] = 0x40;
    Answer("sdm", "mv-0c0000000600b000d001", mv);
    ASSERT_EQ(Send(marvell_command_interface, "/dev/sdm", 1, buf), 0);
    EXPECT_EQ(buf[0], 0x42);
    Answer("sdm", "mv-0c0000000600e5000000", mv);
    ASSERT_EQ(Send(marvell_command_interface, "/dev/sdm", 4, buf), 0);
    EXPECT_EQ(buf[0], 0x40);
    // SCSI: TEST UNIT READY hands back the status; data-in starts cleared.
    Answer("sdc", "sg-00000000000000000000", {'2'}, "status");
    // The status 2 is handed over in the buffer and is no failure of the call, so the result is
    // still 0.
    ASSERT_EQ(Send(sas_command_interface, "/dev/sdc", 25, buf), 0);
    EXPECT_EQ(buf[0], 2);
    Answer("sdc", "sg-12018000400000000000", {0, 0x80, 0, 2, 'A', 'B'});
    // The answer is 6 bytes long, so a buffer full of 0xEE shows whether the remainder is cleared
    // or keeps old contents.
    memset(buf, 0xEE, sizeof(buf));
    ASSERT_EQ(Send(sas_command_interface, "/dev/sdc", 11, buf), 0);
    EXPECT_EQ(buf[5], 'B');
    EXPECT_EQ(buf[6], 0) << "nothing of the old bytes";
    testsupport::LogCapture log;
    EXPECT_EQ(Send(sas_command_interface, "/dev/sdc", 9, buf), -1);
    EXPECT_TRUE(log.Has(".*sas_command_interface unknown command:9"));
    // Unlike 9, command 21 is known to this path; it fails because the drive has no answer for it,
    // and so logs a different message.
    EXPECT_EQ(Send(sas_command_interface, "/dev/sdc", 21, buf), -1);
    EXPECT_TRUE(log.Has(".*ioctl SG_IO failed. command:21"));
    EXPECT_EQ(Send(sat_command_interface, "/dev/sdd", 5, buf), -1);
    EXPECT_TRUE(log.Has(".*unknown command:5 \\s*"));
}

// Follows a values sector from the drive through SmartDataRead to the temperature getters, then
// the failures of each step.
TEST_F(Smart, ValuesThresholdsAndTemperatures) {
    Bytes regs(4, 0);
    Bytes values = Values({{1, 0}, {194, 30}, {190, 28}});
    regs.insert(regs.end(), values.begin(), values.end());
    Answer("sda", "cmd-b000d001", regs);
    unsigned char got[512], thresholds[512];
    // A null third argument skips the thresholds. No answer for them exists yet, so asking anyway
    // would fail the call.
    ASSERT_EQ(SmartDataRead("/dev/sda", got, nullptr), 0);
    EXPECT_EQ(SmartTemperatureGet(got), 30);
    EXPECT_EQ(SmartAirflowTemperatureGet(got), 28);
    Bytes only190 = Values({{190, 0x1E}});
    EXPECT_EQ(SmartAirflowTemperatureGet(only190.data()), 30);
    // The plain getter does not fall back to attribute 190; it reports -1 when 194 is absent.
    EXPECT_EQ(SmartTemperatureGet(only190.data()), -1);

    // Thresholds must sum to 0.
    Bytes good(4, 0), bad(4, 0);
    Bytes t = Summed(Values({{1, 6}}));
    good.insert(good.end(), t.begin(), t.end());
    // Flipped after the checksum was set and the good copy taken: byte 100 goes from 0 to 1, so
    // the sum becomes 1 and the thresholds must be refused.
    t[100] ^= 1;
    bad.insert(bad.end(), t.begin(), t.end());
    Answer("sda", "cmd-b001d101", good);
    EXPECT_EQ(SmartDataRead("/dev/sda", got, thresholds), 0);
    Answer("sda", "cmd-b001d101", bad);
    testsupport::LogCapture log;
    EXPECT_EQ(SmartDataRead("/dev/sda", got, thresholds), -1);
    EXPECT_TRUE(log.Has("SmartDataRead\\(\\d+\\) read threshhold /dev/sda fail"));
    // Values that cannot be read: SMART is switched on and they are asked again.
    Requests("sdm");
    EXPECT_EQ(SmartDataRead("/dev/sdm", got, nullptr), -1);
    // Just two requests, the read and the switch-on. Since the switch-on fails too, the values are
    // not asked for a second time.
    EXPECT_EQ(Requests("sdm"),
              (std::vector<std::string>{"mv-0c0000000600b000d001 in=540 out=540",
                                        "mv-0c0000000600b001d800 in=540 out=540"}));
    EXPECT_TRUE(log.Has("SmartDataRead\\(\\d+\\) enable smart /dev/sdm fail"));
    EXPECT_TRUE(log.Has(".*AtaSmartEnable failed\\."));
    EXPECT_EQ(SmartDataRead("/dev/sdc", got, nullptr), -1) << "no values on the SCSI path";
    EXPECT_EQ(SmartDataRead("/dev/nothing", got, nullptr), -1);
    EXPECT_TRUE(log.Has("SmartDataRead\\(\\d+\\) open device /dev/nothing fail"));
    EXPECT_EQ(SmartDataRead(nullptr, got, nullptr), -1);
    EXPECT_TRUE(log.Has("SmartDataRead\\(\\d+\\) Bad parameter"));
}

TEST(SmartRaw, ValuesByFormatAndId) {
    // Byte 0 is the id and the raw value starts at byte 5. The bytes differ from each other, so a
    // result shows which of them were read and in what order.
    unsigned char entry[12] = {9, 0, 0, 0x64, 0x63, 1, 2, 3, 4, 5, 6, 0x77};
    char text[32];
    // With "raw48" the id decides the width. Id 9 uses four bytes, low byte first: 1, 2, 3, 4 give
    // 0x04030201, which is 67305985.
    EXPECT_EQ(SmartAttribRawValueParse(text, entry, "raw48"), 67305985);
    EXPECT_STREQ(text, "67305985");
    // "raw64" starts two bytes earlier, at 0x64 and 0x63. Id 9 still limits it to four bytes, so
    // the value is 0x02016364, or 33645412.
    EXPECT_EQ(SmartAttribRawValueParse(text, entry, "raw64"), 33645412);
    EXPECT_STREQ(text, "33645412");
    // For the other ids the width is two bytes for 5, one for 194 and the full width of the format
    // for 1: six for raw48, eight from byte 3 for hex64, seven from byte 5 for msec24hour32. The
    // text is decimal for each format, hex64 included.
    struct {
        unsigned char id;
        const char *format;
        int64_t value;
        const char *text;
    } const rows[] = {
        {5, "raw48", 0x0201, "513"},
        {194, "raw48", 1, "1"},
        {1, "raw48", 0x060504030201LL, "6618611909121"},
        {1, "hex64", 0x0605040302016364LL, "433757350076179300"},
        {1, "msec24hour32", 0x77060504030201LL, "33502140840477185"},
    };
    for (const auto &row : rows) {
        entry[0] = row.id;
        EXPECT_EQ(SmartAttribRawValueParse(text, entry, row.format), row.value) << int(row.id);
        EXPECT_STREQ(text, row.text) << int(row.id);
    }
    testsupport::LogCapture log;
    EXPECT_EQ(SmartAttribRawValueParse(nullptr, entry, "raw48"), -1);
    EXPECT_TRUE(log.Has(".*Invalid input !"));
}

TEST_F(Smart, IdentityOverAtaAndScsi) {
    Bytes regs(4, 0);
    Bytes id(512, 0);
    // The blanks in front and the padding behind must both be gone from the serial that is read
    // back.
    PutAtaString(&id, 20, "  WD-WCAZA1234567", 20);
    PutAtaString(&id, 46, "01.01A01", 8);
    regs.insert(regs.end(), id.begin(), id.end());
    // A command without an answer fails, so the request that switches SMART on needs one as well
    // as the identify.
    Answer("sda", "cmd-b001d800", {0});
    Answer("sda", "cmd-ec000001", regs);
    char firm[8], serial[20];
    ASSERT_EQ(SmartFirmAndSerialRead("/dev/sda", firm, sizeof(firm), serial, sizeof(serial)), 0);
    EXPECT_STREQ(serial, "WD-WCAZA1234567");
    EXPECT_STREQ(firm, "01.01A0") << "cut to the buffer with its end";
    // A checksum that does not add up fails, though the command succeeded.
    id[510] = 0xA5;
    // The 0xA5 in byte 510 says that a checksum follows. The first read passed without it,
    // although its bytes add up to 1500, not a multiple of 256. With 0xA5 the sum is 1665, so byte
    // 511 becomes 0x7F and the total 1792, which is 7 * 256.
    Bytes summed = Summed(id);
    // Keeps the four register bytes and replaces the sector behind them.
    regs.resize(4);
    regs.insert(regs.end(), summed.begin(), summed.end());
    Answer("sda", "cmd-ec000001", regs);
    char bigFirm[16];
    ASSERT_EQ(SmartFirmAndSerialRead("/dev/sda", bigFirm, sizeof(bigFirm), serial, 20), 0);
    EXPECT_STREQ(bigFirm, "01.01A01");
    // Changes byte 196 of the sector, outside the serial and firmware fields, so the checksum is
    // the reason for the refusal.
    regs[200] ^= 1;
    Answer("sda", "cmd-ec000001", regs);
    testsupport::LogCapture log;
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sda", bigFirm, sizeof(bigFirm), serial, 20), -1);
    EXPECT_TRUE(log.Has("Read identify failed\\s*"));
    EXPECT_TRUE(log.Has("SmartFirmAndSerialRead\\(\\d+\\) AtaSmartFirmAndSerialRead fail"));
    // A firmware buffer of 7 bytes is refused, while the first read above was accepted with 8.
    EXPECT_EQ(SmartFirmAndSerialRead("/dev/sda", bigFirm, 7, serial, 20), -1);
    EXPECT_TRUE(log.Has("SmartFirmAndSerialRead\\(\\d+\\) bad parameter"));
    EXPECT_EQ(SmartFirmAndSerialRead(nullptr, bigFirm, 8, serial, 20), -1);

    // SCSI: the serial page and the INQUIRY product revision, after SMART is on.
    Bytes current(64, 0), changeable(64, 0);
    Answer("sdc", "sg-1a001c00400000000000", current);
    Answer("sdc", "sg-1a005c00400000000000", changeable);
    Answer("sdc", "sg-15110000180000000000", {'0'}, "status");
    // Byte 3 gives the length of the serial, 8, and the text starts at byte 4.
    Bytes page = {0, 0x80, 0, 8, 'S', 'N', '0', '0', '0', '0', '4', '2'};
    Answer("sdc", "sg-12018000400000000000", page);
    Bytes inquiry(36, 0);
    // The revision fills bytes 32 to 35, the last four of the 36 (0x24) that the INQUIRY asks for.
    memcpy(inquiry.data() + 32, "R201", 4);
    Answer("sdc", "sg-12000000240000000000", inquiry);
    ASSERT_EQ(SmartFirmAndSerialRead("/dev/sdc", bigFirm, sizeof(bigFirm), serial, 20), 0);
    EXPECT_STREQ(serial, "SN000042");
    EXPECT_STREQ(bigFirm, "R201");
}

// SMART is switched on by reading the current page and the mask of changeable bits, then writing
// the page back with changes just where the mask allows them.
TEST_F(Smart, ScsiSmartEnableWritesWhatTheDiskCanChange) {
    Bytes current(64, 0), changeable(64, 0);
    // Header: length, medium, device-specific 0x90, no block descriptor.
    current[0] = 0x17;
    current[2] = 0x90;
    // The page begins at byte 4, right behind the header, as there is no block descriptor.
    const unsigned char page[12] = {0x1C, 0x0A, 0x08, 0x04, 0, 0, 0, 0x10, 0, 0, 0, 5};
    memcpy(current.data() + 4, page, sizeof(page));
    // These bytes follow the page, running from 0xB0 to 0xB7, and must be sent back as they are.
    // They bring the data to 24 bytes, the 0x18 in the write command.
    for (int i = 16; i < 24; ++i) current[i] = static_cast<unsigned char>(0xA0 + i);
    // A set bit may be changed. Under 0x1C byte 2 goes from 0x08 to 0x10, under 0x0F byte 3 goes
    // from 4 to 6, and the full masks let the timer drop from 0x10 to 0 and the count from 5 to 1.
    const unsigned char mask[12] = {0, 0, 0x1C, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF};
    memcpy(changeable.data() + 4, mask, sizeof(mask));
    Answer("sdc", "sg-1a001c00400000000000", current);
    Answer("sdc", "sg-1a005c00400000000000", changeable);
    Answer("sdc", "sg-15110000180000000000", {'0'}, "status");
    int fd = open("/dev/sdc", O_RDONLY);
    ASSERT_EQ(SmartEnable("/dev/sdc", fd), 0);
    close(fd);
    auto sent = Requests("sdc");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2],
              "sg-15110000180000000000 dir=-2 len=24 timeout=30000 sense=32 id=S "
              "out=17008000"              // bit 0x10 of byte 2 cleared
              "1c0a10060000000000000001"  // warnings on, method 6, no timer, one report
              "b0b1b2b3b4b5b6b7");        // the rest as the disk said
    // Byte 2 without a mask keeps its value, and so does every byte 3-11 without one.
    Bytes none(64, 0);
    Answer("sdc", "sg-1a005c00400000000000", none);
    fd = open("/dev/sdc", O_RDONLY);
    ASSERT_EQ(SmartEnable("/dev/sdc", fd), 0);
    close(fd);
    sent = Requests("sdc");
    ASSERT_EQ(sent.size(), 3u);
    // The header still loses bit 0x10, as the mask covers just the page, whose twelve bytes all
    // return unchanged.
    EXPECT_NE(sent[2].find("out=170080001c0a08040000001000000005"), std::string::npos) << sent[2];
    testsupport::LogCapture log;
    // Without its status file the write gets no answer. Both reads still succeed, so the failure
    // comes from the last step.
    unlink((DriveDir("sdc") + "sg-15110000180000000000.status").c_str());
    fd = open("/dev/sdc", O_RDONLY);
    EXPECT_EQ(SmartEnable("/dev/sdc", fd), -1);
    close(fd);
    EXPECT_TRUE(log.Has(".*sas_command_interface SCSI_MODE_SELECT failed\\."));
    EXPECT_TRUE(log.Has(".*ScsiSmartEnable failed\\."));
}

TEST_F(Smart, DiskTemperatureAndDescription) {
    // A SAS disk: byte 9 of the temperature page; 255 is no reading.
    Bytes logPage(16, 0);
    logPage[9] = 41;
    Answer("sdc", "sg-4d004d00000000001000", logPage);
    EXPECT_EQ(DRAVDiskTemperatureGet("/dev/sdc"), 41);
    logPage[9] = 255;
    Answer("sdc", "sg-4d004d00000000001000", logPage);
    // A missing reading on a SAS disk gives 0, not the -1 of a failed read.
    EXPECT_EQ(DRAVDiskTemperatureGet("/dev/sdc"), 0);
    // SATA behind SAS on a Marvell system: the SAT path.
    Answer("sdd", "sg-85080e00d000010000004f00c200b000", Values({{194, 33}}));
    EXPECT_EQ(DRAVDiskTemperatureGet("/dev/sdd"), 33);
    Answer("sdm", "mv-0c0000000600b000d001", [] {
        Bytes mv(6, 0);
        Bytes v = Values({{190, 36}});
        mv.insert(mv.end(), v.begin(), v.end());
        return mv;
    }());
    EXPECT_EQ(DRAVDiskTemperatureGet("/dev/sdm"), 36) << "airflow when 194 is absent";
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVDiskTemperatureGet("/dev/sda"), -1);
    EXPECT_TRUE(log.Has(".*read value /dev/sda fail"));
    // The drive's good answer of 33 is still in place, so the -1 can only come from the changed
    // state.
    WriteFile("/sys/block/hw/sdd/t/sdd/state", "offline\n");
    EXPECT_EQ(DRAVDiskTemperatureGet("/dev/sdd"), -1) << "not running";
    EXPECT_EQ(DRAVDiskTemperatureGet(nullptr), -1);

    // The description of a disk: size, model, temperature.
    appliance_.Defaults({{"internalportcfg", "0xF"}, {"usbportcfg", "0x100"}});
    testsupport::MakeDirs("/.machine-fixture/md/sdc");
    // 84 bytes more than 3907029168 sectors of 512, so rounding down to whole sectors gives
    // 2000398934016.
    WriteFile("/.machine-fixture/md/sdc/size", "2000398934100\n");
    DISK_INFO *info = nullptr;
    // The name of a partition leads to the whole disk: the path loses the 2, which is kept as the
    // partition number. The caller owns the result and frees it with DRAVDiskInfoFree.
    ASSERT_EQ(DRAVDiskInfoGet("sdc2", &info), 1);
    EXPECT_STREQ(info->path, "/dev/sdc");
    EXPECT_STREQ(info->model, "C");
    EXPECT_EQ(info->size, 2000398934016u) << "whole sectors";
    // The temperature page still answers 255 from above, hence 0.
    EXPECT_EQ(info->temperature, 0);
    EXPECT_EQ(info->id.partNum, 2);
    EXPECT_EQ(info->enclosureId, 0);
    DRAVDiskInfoFree(info);
    // An empty slot hands out nothing.
    unlink("/dev/sdb");
    // On Linux, opening a socket's file fails with ENXIO, as a device node without a device does.
    // The old node has to be removed first, because bind fails on an existing path.
    int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    strcpy(addr.sun_path, "/dev/sdb");
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    // The earlier result has been freed, so the pointer is reset for the check that nothing was
    // handed out.
    info = nullptr;
    EXPECT_EQ(DRAVDiskInfoGet("/dev/sdb", &info), 0);
    EXPECT_EQ(info, nullptr);
    close(s);
    // No node at all is an error and gives -1, unlike the empty slot with its 0.
    EXPECT_EQ(DRAVDiskInfoGet("/dev/sdq", &info), -1);
    EXPECT_TRUE(log.Has(".*Failed to open /dev/sdq, errno=.*"));
    EXPECT_EQ(DRAVDiskInfoGet("hda", &info), -1);
    EXPECT_TRUE(log.Has(".*Failed to parse disk path hda"));
    EXPECT_EQ(DRAVDiskInfoGet(nullptr, &info), -1);
    DRAVDiskInfoFree(nullptr);
}
