// Backup support: USB backup disks as disk images on loop devices ("/dev/sdq"
// and its first partition "/dev/sdq1"), the network-backup scripts as
// stand-ins, LUN backup tasks from their file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drav_share.h"
#include "support/appliance.h"
#include "support/child.h"
#include "support/files.h"
#include "support/lock_holder.h"
#include "support/loop_device.h"

using testsupport::Appliance;
using testsupport::LoopDevice;
using testsupport::WriteFile;

namespace {

// Partition starts are counted in these sectors while image offsets are in bytes: start 16065 lies
// at byte 16065 * 512 = 8225280.
constexpr unsigned long long kSector = 512;

// Writes bytes into the image at a byte offset.
void Poke(const LoopDevice &disk, unsigned long long at, const std::string &bytes) {
    FILE *f = fopen(disk.Image().c_str(), "r+e");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, fseeko(f, static_cast<off_t>(at), SEEK_SET));
    ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), f));
    ASSERT_EQ(0, fclose(f));
}

// Least significant byte first, as a partition table stores its numbers: 16065 is 0x3EC1 and gives
// C1 3E 00 00. The list of chars keeps the zero bytes, which a C string would end at.
std::string Le32(unsigned v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// Each row builds a disk from a partition entry, the boot signature, a file system and the marker,
// leaving out what the row lacks, then asks for the full verdict and for the marker alone. A start
// of 2048, type 0x05 or a missing signature is refused with no kind reported. A missing marker is
// refused too, but the kind is already filled in, so callers must go by the result and not by
// kind.
TEST(USBBackupDisk, RecognisedByTableAndMarker) {
    struct Case {
        unsigned start;
        unsigned char type;
        const char *fs;  // of the first partition; "" none
        bool marker = false;
        bool signature = false;
        // Types 0x07 and 0x0B settle the kind by themselves (4 and 1); 0x83 needs the file system
        // found on the partition, ext3 giving 2 and ext4 giving 3.
        int rc = 0, kind;
    } cases[] = {
        {.start = 2048,
         .type = 0x83,
         .fs = "ext4",
         .marker = true,
         .signature = true,
         .rc = -1,
         .kind = -1},
        {.start = 16065, .type = 0x07, .fs = "", .marker = true, .signature = true, .kind = 4},
        {.start = 16065, .type = 0x0B, .fs = "", .marker = true, .signature = true, .kind = 1},
        {.start = 16065, .type = 0x83, .fs = "ext4", .marker = true, .signature = true, .kind = 3},
        {.start = 16065, .type = 0x83, .fs = "ext3", .marker = true, .signature = true, .kind = 2},
        {.start = 16065, .type = 0x83, .fs = "ext4", .signature = true, .rc = -1, .kind = 3},
        {.start = 16065,
         .type = 0x05,
         .fs = "",
         .marker = true,
         .signature = true,
         .rc = -1,
         .kind = -1},
        {.start = 16065, .type = 0x83, .fs = "ext4", .marker = true, .rc = -1, .kind = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " type " + std::to_string(c.type) + " " + c.fs +
                     (c.marker ? " marked" : "") + (c.signature ? "" : " unsigned"));
        LoopDevice disk("/dev/sdq", 64, "");
        // Skipping returns from the whole test, so the argument checks after the loop are not run
        // either.
        if (!disk.Ok()) GTEST_SKIP() << disk.Reason();
        std::string entry(16, '\0');
        // In the 16-byte entry, byte 4 is the type and bytes 8 to 11 the first sector. The first
        // entry sits at byte 446 of the disk, the signature at 510.
        entry[4] = static_cast<char>(c.type);
        entry.replace(8, 4, Le32(c.start));
        Poke(disk, 446, entry);
        if (c.signature) Poke(disk, 510, "\x55\xAA");
        // Declared outside the if so that /dev/sdq1 still exists when the disk is examined, and
        // after disk so that it is destroyed before the device it lies on.
        std::unique_ptr<LoopDevice> part;
        if (*c.fs != '\0') {
            part = std::make_unique<LoopDevice>("/dev/sdq1", disk, c.start * kSector);
            ASSERT_TRUE(part->Ok()) << part->Reason();
            auto r =
                testsupport::RunChild({std::string("/sbin/mkfs.") + c.fs, "-q", "-F", "/dev/sdq1"});
            ASSERT_EQ(0, r.status) << r.err;
        }
        // After the file system, which may cover the sector at other starts.
        if (c.marker) Poke(disk, 16064 * kSector, std::string("U6S5B4B3K2P1M0G") + '\0');
        unsigned char buf[512] = {};
        int kind = -1;
        EXPECT_EQ(c.rc, DRAVUSBBkpIsDevBkpDisk("/dev/sdq", buf, &kind));
        EXPECT_EQ(c.kind, kind);
        if (c.rc == 0) {
            EXPECT_STREQ("U6S5B4B3K2P1M0G", reinterpret_cast<char *>(buf));
        }
        // The marker check looks at neither table nor signature: the rows with start 2048, type
        // 0x05 or no signature pass here though the full check refuses them.
        EXPECT_EQ(c.marker ? 0 : -1, DRAVUSBBkpMarkCheck("/dev/sdq", buf));
    }
    unsigned char buf[512];
    int kind;
    EXPECT_EQ(-1, DRAVUSBBkpIsDevBkpDisk(nullptr, buf, &kind));
    EXPECT_EQ(-1, DRAVUSBBkpIsDevBkpDisk("/dev/sdq", buf, nullptr));
    EXPECT_EQ(-1, DRAVUSBBkpMarkCheck("/dev/../etc/passwd", buf));
}

// Action 1 stops the two backup scripts but restarts sshd; action 2 starts all three. Without the
// supportssh key the call fails only after the first two scripts have run, and nothing is undone.
// An unknown action runs no script.
TEST(NetworkBackup, ScriptsInOrder) {
    const std::string rc = "/usr/drav/etc/rc.d/";
    struct Case {
        int action;
        const char *supportssh;  // nullptr: no key
        int result;
        std::vector<std::vector<std::string>> calls;
    } cases[] = {
        {1,
         "yes",
         0,
         {{rc + "S84rsyncd.sh", "stop"},
          {rc + "S85dravnetbkpd.sh", "stop"},
          {rc + "S95sshd.sh", "restart"}}},
        {2,
         "yes",
         0,
         {{rc + "S84rsyncd.sh", "start"},
          {rc + "S85dravnetbkpd.sh", "start"},
          {rc + "S95sshd.sh", "start"}}},
        {1, "no", 0, {{rc + "S84rsyncd.sh", "stop"}, {rc + "S85dravnetbkpd.sh", "stop"}}},
        {2, nullptr, -1, {{rc + "S84rsyncd.sh", "start"}, {rc + "S85dravnetbkpd.sh", "start"}}},
        {3, "yes", -1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.action) + " " + (c.supportssh ? c.supportssh : "(none)"));
        testsupport::KeyValues defaults = {{"model", "x"}};
        if (c.supportssh != nullptr) defaults.push_back({"supportssh", c.supportssh});
        // A script's own status does not count.
        Appliance()
            .Defaults(defaults)
            .StandIn(rc + "S84rsyncd.sh", "exit 1")
            .StandIn(rc + "S85dravnetbkpd.sh")
            .StandIn(rc + "S95sshd.sh");
        (void)unlink(testsupport::kCallLog);
        EXPECT_EQ(c.result, DRAVNetBkpService(c.action));
        EXPECT_EQ(c.calls, Appliance::Calls());
    }
    // Only the first element spells out its type; the others are converted to it. The value is
    // matched without regard to case, and an empty one means off.
    for (auto [value, on] : {std::pair{"yes", 1}, {"YES", 1}, {"no", 0}, {"", 0}}) {
        Appliance().Info({{"runnetbkp", value}});
        EXPECT_EQ(on, DRAVNetBkpIsEnabled()) << value;
    }
}

// The result is the number of keys in the section, 0 when the file or the section is absent, and
// -1 for a null name.
TEST(LunBackupTask, ReadFromItsSection) {
    constexpr const char *kFile = "/usr/drav/etc/lunbkp/lunbkptask.conf";
    DRAV_LUNBKP_TASKCONFIG task;
    {
        // Without the file the lock is not asked for.
        testsupport::NamedLockHolder other(0x4000006);
        ASSERT_TRUE(other.Held());
        // Fields without a key are left alone, so the empty strings and zeros expected below come
        // from clearing the struct first.
        memset(&task, 0, sizeof(task));
        EXPECT_EQ(0, DRAVISCSILunBkpTaskConfigGet("t1", &task));
    }
    WriteFile(kFile, "[t1]\nlunname=only\n");
    memset(&task, 0, sizeof(task));
    EXPECT_EQ(1, DRAVISCSILunBkpTaskConfigGet("t1", &task));
    EXPECT_STREQ("only", task.lunname);
    EXPECT_STREQ("", task.bkp_server);
    EXPECT_STREQ("", task.bkp_ip);
    EXPECT_EQ(0, task.stage);
    EXPECT_EQ(0, task.lunsize);

    WriteFile(kFile,
              "[t1]\nlunname=only\n[t2]\nlunname=lun2\nfull_path=/volume1/lun2\nbackup_user=admin\n"
              "last_bkp_time=2020/01/02 03:04\nbkp_server=srv\nbkp_ip=10.0.0.1\nserver_passwd=pw\n"
              "last_bkp_result=-3\nstage=2\ndest_type=1\nlunsize=10737418240\nschedule_id=42\n"
              "bkp_ip_overflow=x\n");
    memset(&task, 0, sizeof(task));
    // All 13 lines of the section count, bkp_ip_overflow among them. That key must not be taken
    // for bkp_ip, whose value is checked below.
    EXPECT_EQ(13, DRAVISCSILunBkpTaskConfigGet("t2", &task));
    EXPECT_STREQ("/volume1/lun2", task.full_path);
    EXPECT_STREQ("2020/01/02 03:04", task.last_bkp_time);
    EXPECT_STREQ("srv", task.bkp_server);
    EXPECT_STREQ("10.0.0.1", task.bkp_ip);
    EXPECT_EQ(-3, task.last_bkp_result);
    EXPECT_EQ(2, task.stage);
    EXPECT_EQ(1, task.dest_type);
    // Needs 64 bits: cut to 32, this size would become 2147483648.
    EXPECT_EQ(10737418240LL, task.lunsize);
    EXPECT_EQ(42, task.schedule_id);
    // A field whose key is absent keeps what the caller put there.
    strcpy(task.bkp_server, "kept");
    // The struct still holds the values of t2; section t1 has one key and so replaces lunname
    // alone.
    EXPECT_EQ(1, DRAVISCSILunBkpTaskConfigGet("t1", &task));
    EXPECT_STREQ("kept", task.bkp_server);
    EXPECT_EQ(0, DRAVISCSILunBkpTaskConfigGet("none", &task));
    EXPECT_EQ(-1, DRAVISCSILunBkpTaskConfigGet(nullptr, &task));
    EXPECT_EQ(0x0D00, QLIBCErrGet());
}

}  // namespace
