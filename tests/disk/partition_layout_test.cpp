// Partition layouts: recognising the eleven system layouts, creating them and
// logical data partitions with the partitioning tool (a stand-in that keeps a
// real MBR in sector 0), deleting partition groups and telling table kinds.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/cxx/caches.h"
#include "drav_disk.h"
#include "drav_storage.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/update_fixture.h"

using testsupport::WriteFile;
using Call = std::vector<std::string>;

namespace {

// Starts and sizes count 512-byte sectors. The tests do plain arithmetic on these fields, so start
// + size is the first sector after the partition.
struct Part {
    uint64_t start, size;
    unsigned type;
};
using Table = std::map<int, Part>;

// One version number can name several layouts: version 7 occurs without RAID, with RAID and with
// built-in storage. The three fields version, raid and buildin together pick a row, and a row that
// leaves out raid or buildin gets 0 for it.
struct Row {
    int version, raid = 0, buildin = 0;
    Part p1, p2;
};
// Row order is part of the contract here. The PartitionLayoutIndexGet checks expect positions in
// this array (5, 9 and 10 are the version 7 rows), kGap3 runs parallel to it, and later tests pick
// rows by index. In each row partition 2 starts where partition 1 ends, for example 256 + 4980480
// = 4980736, which is why its creation command asks for a gap of 0.
const Row kRows[] = {
    {.version = 1, .p1 = {63, 273042, 0x83}, .p2 = {273105, 787185, 0x82}},
    {.version = 2, .p1 = {63, 4980087, 0x83}, .p2 = {4980150, 1044225, 0x82}},
    {.version = 3, .p1 = {63, 530082, 0x83}, .p2 = {530145, 787185, 0x82}},
    {.version = 5, .p1 = {63, 722862, 0x83}, .p2 = {722925, 594405, 0x82}},
    {.version = 6, .p1 = {63, 4980087, 0x83}, .p2 = {4980150, 4192965, 0x82}},
    {.version = 7, .p1 = {256, 4980480, 0x83}, .p2 = {4980736, 4194304, 0x82}},
    {.version = 1, .raid = 1, .p1 = {63, 1574307, 0xFD}, .p2 = {1574370, 787185, 0xFD}},
    {.version = 2, .raid = 1, .p1 = {63, 4980087, 0xFD}, .p2 = {4980150, 1044225, 0xFD}},
    {.version = 6, .raid = 1, .p1 = {63, 4980087, 0xFD}, .p2 = {4980150, 4192965, 0xFD}},
    {.version = 7, .raid = 1, .p1 = {256, 4980480, 0xFD}, .p2 = {4980736, 4194304, 0xFD}},
    {.version = 7, .buildin = 1, .p1 = {256, 2097152, 0x83}, .p2 = {2097408, 3145728, 0x82}},
};

// The gap before partition 3 of each row.
const uint64_t kGap3[] = {273042, 257040, 16002,  16002,  257040, 262144,
                          273105, 257040, 257040, 262144, 262144};

// Sets the two model keys that choose between the plain, RAID and built-in rows, and appends the
// extra keys after them. A test may call it repeatedly to switch models. The caches are reset
// last, after the new defaults are written, so that a value cached under the previous model cannot
// answer for the new one.
void Model(testsupport::Appliance &appliance, bool raid, bool buildin,
           const testsupport::KeyValues &more = {}) {
    testsupport::KeyValues keys = {{"supportraid", raid ? "yes" : "no"},
                                   {"support_buildin_storage", buildin ? "yes" : "no"}};
    keys.insert(keys.end(), more.begin(), more.end());
    appliance.Defaults(keys);
    qlibc::info::ResetCaches();
}

void InstallSfdisk() {
    testsupport::InstallGetKeyValue();
    WriteFile("/sbin/sfdisk", testsupport::ReadFile(SFDISK_STANDIN), 0755);
}

// A disk node that holds sector 0, and its table in the stand-in's state.
void Disk(const std::string &name, const Table &table = {}) {
    // The sector is all zeros and carries no MBR signature, even when a table is passed: the table
    // goes into the state file alone. A test that reads the table kind from a disk made here has
    // to run a partitioning command first.
    WriteFile("/dev/" + name, std::string(512, '\0'));
    testsupport::MakeDirs("/tmp/sfdisk-state");
    std::string lines;
    // One line per partition: number, start, size, type, all in decimal. Partition 1 of the
    // version 7 RAID layout becomes "1 256 4980480 253", since 0xFD is 253. State() parses the
    // same order and base, so the two must change together.
    for (const auto &[n, p] : table)
        lines += std::to_string(n) + " " + std::to_string(p.start) + " " + std::to_string(p.size) +
                 " " + std::to_string(p.type) + "\n";
    // Written even for an empty table, so calling Disk() again on a used name wipes the partitions
    // left by an earlier step.
    WriteFile("/tmp/sfdisk-state/" + name, lines);
}

Table State(const std::string &name) {
    Table t;
    std::ifstream in("/tmp/sfdisk-state/" + name);
    int n;
    Part p;
    while (in >> n >> p.start >> p.size >> p.type) t[n] = p;
    return t;
}

// Scripts the outcome of coming sfdisk runs, one word per run in order: "ok", "fail" or "kill".
// With "ok\nfail\n" the first command succeeds and the second fails. Runs beyond the script behave
// normally, which the retry test relies on.
void Control(const std::string &lines) {
    WriteFile("/tmp/sfdisk-control", lines);
}

// Each entry is one command as an argument vector with the program path first, in the order run.
// Comparing whole vectors checks argument boundaries as well as text.
std::vector<Call> Calls() {
    return testsupport::Appliance::Calls();
}
// Drops the record so that the next Calls() holds just the commands of the step under test. With
// no log file the tests expect an empty list.
void ClearCalls() {
    unlink(testsupport::kCallLog);
}

Call Sf(std::initializer_list<std::string> args) {
    Call c = {"/sbin/sfdisk"};
    c.insert(c.end(), args);
    return c;
}

bool SameParts(const Part &a, const Part &b) {
    return a.start == b.start && a.size == b.size && a.type == b.type;
}

}  // namespace

// Puts each row's table on a disk and asks for it under the four combinations of RAID argument and
// built-in model. Exactly the combination of the row itself may match.
TEST(PartitionLayout, RecognitionOfEveryRow) {
    testsupport::Appliance appliance;
    InstallSfdisk();
    for (const Row &row : kRows) {
        Disk("sda", {{1, row.p1}, {2, row.p2}});
        for (int buildin = 0; buildin <= 1; ++buildin) {
            // The model's RAID key stays "no" throughout, yet RAID rows are expected to match:
            // recognition goes by the raid argument, while built-in storage comes from the model.
            Model(appliance, false, buildin != 0);
            for (int raid = 0; raid <= 1; ++raid) {
                SCOPED_TRACE("version " + std::to_string(row.version) + " raid " +
                             std::to_string(row.raid) + "/" + std::to_string(raid) + " buildin " +
                             std::to_string(row.buildin) + "/" + std::to_string(buildin));
                bool match = raid == row.raid && buildin == row.buildin;
                // A value that no layout uses, so the check below also proves that the output is
                // left untouched when nothing matches.
                int version = -9;
                EXPECT_EQ(DRAVPartitionCheckLayout("/dev/sda", raid, &version), match ? 1 : 0);
                EXPECT_EQ(version, match ? row.version : -9);
            }
        }
    }
    // Only one partition: not recognised, and said at debug level.
    Disk("sdb", {{1, kRows[0].p1}});
    testsupport::LogCapture log;
    // Bare disk names are accepted as well as /dev paths, and the version output may be null.
    EXPECT_EQ(DRAVPartitionCheckLayout("sdb", 0, nullptr), 0);
    EXPECT_TRUE(log.Has(".*sdb: dont contain partition \\[2\\]"));
    EXPECT_EQ(DRAVPartitionCheckLayout(nullptr, 0, nullptr), 0);

    Model(appliance, false, false);
    // Version 0 selects the current layout, version 7, for the given RAID flag. Version 3 has no
    // RAID row, so that lookup gives -1.
    EXPECT_EQ(PartitionLayoutIndexGet(0, 1), 9);
    EXPECT_EQ(PartitionLayoutIndexGet(0, 0), 5);
    EXPECT_EQ(PartitionLayoutIndexGet(3, 1), -1);
    Model(appliance, false, true);
    // With built-in storage the same version 7 resolves to the last row instead of row 5, and
    // version 2 has no row at all.
    EXPECT_EQ(PartitionLayoutIndexGet(7, 0), 10);
    EXPECT_EQ(PartitionLayoutIndexGet(2, 0), -1);
}

// Round trip for each row: create on a blank disk, compare the commands and the resulting table,
// then have the recognition code find the same version again.
TEST(PartitionLayout, EveryLayoutCreatedAndRecognised) {
    testsupport::Appliance appliance;
    InstallSfdisk();
    for (const Row &row : kRows) {
        SCOPED_TRACE("version " + std::to_string(row.version) + " raid " +
                     std::to_string(row.raid) + " buildin " + std::to_string(row.buildin));
        Model(appliance, row.raid != 0, row.buildin != 0);
        Disk("sda");
        int version = row.version;
        ClearCalls();
        ASSERT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_SYSTEM, &version), 0);
        // Has to follow the system partitions. Partition 3 is placed by a gap counted from the end
        // of partition 2, so its start depends on what is already in the table.
        ASSERT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_DATA, &version), 0);
        const std::string t1 = row.raid ? "-tfd" : "-t83", t2 = row.raid ? "-tfd" : "-t82";
        // Pointer subtraction gives the row's index, which selects the matching gap. For index 9
        // it is 262144.
        const uint64_t gap3 = kGap3[&row - kRows];
        EXPECT_EQ(Calls(), (std::vector<Call>{
                               Sf({"-M1", "/dev/sda"}),
                               Sf({"-N1", "-uS", "-q", "-f", "-j" + std::to_string(row.p1.start),
                                   "-z" + std::to_string(row.p1.size), t1, "-F", "/dev/sda"}),
                               Sf({"-N2", "-uS", "-q", "-f", "-j0",
                                   "-z" + std::to_string(row.p2.size), t2, "-F", "/dev/sda"}),
                               Sf({"-N3", "-uS", "-q", "-f", "-j" + std::to_string(gap3), "-z-1",
                                   t1, "-F", "/dev/sda"}),
                           }));
        Table t = State("sda");
        // For the version 7 RAID row: 4980736 + 4194304 + 262144 = 9437184.
        EXPECT_EQ(t[3].start, row.p2.start + row.p2.size + gap3);
        EXPECT_TRUE(SameParts(t[1], row.p1));
        EXPECT_TRUE(SameParts(t[2], row.p2));
        EXPECT_EQ(t[3].type, row.raid ? 0xFDu : 0x83u);
        int found = -1;
        EXPECT_EQ(DRAVPartitionCheckLayout("/dev/sda", row.raid, &found), 1);
        EXPECT_EQ(found, row.version);
        int kind = 0;
        ASSERT_EQ(DRAVPartitionTableTypeGet("/dev/sda", &kind), 0);
        EXPECT_EQ(kind, PARTITION_TABLE_MBR) << "sector 0 carries the table";
    }
}

TEST(PartitionLayout, CommandLinesOfTheCurrentRaidLayout) {
    testsupport::Appliance appliance;
    InstallSfdisk();
    Model(appliance, true, false);
    Disk("sda");
    int version = 7;
    ClearCalls();
    ASSERT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_SYSTEM, &version), 0);
    ASSERT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_DATA, &version), 0);
    EXPECT_EQ(Calls(),
              (std::vector<Call>{
                  Sf({"-M1", "/dev/sda"}),
                  Sf({"-N1", "-uS", "-q", "-f", "-j256", "-z4980480", "-tfd", "-F", "/dev/sda"}),
                  Sf({"-N2", "-uS", "-q", "-f", "-j0", "-z4194304", "-tfd", "-F", "/dev/sda"}),
                  Sf({"-N3", "-uS", "-q", "-f", "-j262144", "-z-1", "-tfd", "-F", "/dev/sda"}),
              }));
    // 256 + 4980480 + 4194304 + 262144: the first start, both system partitions and the gap before
    // partition 3.
    EXPECT_EQ(State("sda")[3].start, 9437184u);
    // Both flags: partition 3 only; neither: nothing runs and the call fails.
    ClearCalls();
    ASSERT_EQ(DRAVPartitionCreate("/dev/sda", 3, &version), 0);
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_EQ(Calls()[0][1], "-N3");
    ClearCalls();
    EXPECT_EQ(DRAVPartitionCreate("/dev/sda", 0, &version), -1);
    EXPECT_TRUE(Calls().empty());
    // A failed data command is logged as the shell line would read.
    Control("fail\n");
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_DATA, &version), -1);
    // The pattern must follow the message blank for blank. This one has two spaces after -N3 and
    // none after ">", while the message for a system partition further down has one space in both
    // places.
    EXPECT_TRUE(
        log.Has(".*Failed to \\[/sbin/sfdisk -N3  -uS -q -f -j262144 -z-1 -tfd -F "
                "/dev/sda >/dev/null 2>&1\\], err=1"));
    // A failed signature stops the system partitions.
    Control("fail\n");
    ClearCalls();
    EXPECT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_SYSTEM, &version), -1);
    // The err value tells the failing step apart: 255 when the signature command fails, 1 when
    // creating partition 1 does.
    EXPECT_TRUE(log.Has(".*Failed to partition disk /dev/sda, err=255"));
    EXPECT_EQ(Calls().size(), 1u);
    // Partition 1 fails: partition 2 is not tried.
    Control("ok\nfail\n");
    ClearCalls();
    EXPECT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_SYSTEM, &version), -1);
    EXPECT_TRUE(log.Has(".*Failed to partition disk /dev/sda, err=1"));
    EXPECT_EQ(Calls().size(), 2u);
    // A tool ended by a signal has failed.
    Control("ok\nok\nkill\n");
    // Signature and partition 1 succeed and the third command, for partition 2, is killed. The
    // expected err is -1, distinct from the 1 of an ordinary failure.
    EXPECT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_SYSTEM, &version), -1);
    EXPECT_TRUE(
        log.Has(".*Failed to \\[/sbin/sfdisk -N2 -uS -q -f -j0 -z4194304 -tfd -F /dev/sda "
                "> /dev/null 2>&1\\], err=-1"));
    EXPECT_EQ(DRAVPartitionCreate(nullptr, 1, &version), -1);
    EXPECT_TRUE(log.Has(".*Bad parameters"));
    // Built-in storage: only version 7 without RAID has a row.
    Model(appliance, false, true);
    version = 6;
    EXPECT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_DATA, &version), -1);
    EXPECT_TRUE(log.Has(".*Failed to get partition layout: version=6"));
}

// Covers the path where logical partitions live inside an extended partition 3. The size file
// holds bytes: 2000398934016 / 512 = 3907029168 sectors.
TEST(PartitionLayout, LogicalPartitionsOnATwoTerabyteMbrDisk) {
    testsupport::Appliance appliance;
    testsupport::MachineFixture machine;
    InstallSfdisk();
    Model(appliance, true, false);
    Disk("sda");
    testsupport::MakeDirs("/.machine-fixture/md/sda");
    WriteFile("/.machine-fixture/md/sda/size", "2000398934016\n");  // 3907029168 sectors
    int version = 7;
    ASSERT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_SYSTEM, &version), 0);
    // Asking for partition 5 also creates partition 3 as the extended container, with type 0xf in
    // place of the requested 0xfd, which applies to the logical partition.
    ASSERT_EQ(DRAVPartitionLogicalCreate("/dev/sda", &version, 5, 1000000, 0xfd), 0);
    Table t = State("sda");
    EXPECT_EQ(t[3].start, 9437184u);
    // The disk has 3907029168 - 9437184 = 3897591984 sectors from this start on; the expected size
    // is 14160 fewer.
    EXPECT_EQ(t[3].size, 3897577824u);
    EXPECT_EQ(t[3].type, 0xfu);
    // Each logical partition starts 16096 sectors after what precedes it. Partition 5 starts at
    // 9437184 + 16096 = 9453280, and partition 6 at 9453280 + 1000000 + 16096 = 10469376.
    EXPECT_EQ(t[5].start, 9437184u + 16096);
    EXPECT_EQ(t[5].size, 1000000u);
    // Size 0 asks for the remaining space, passed to the tool as -z-1.
    ASSERT_EQ(DRAVPartitionLogicalCreate("/dev/sda", &version, 6, 0, 0xfd), 0);
    t = State("sda");
    EXPECT_EQ(t[6].start, t[5].start + 16096 + 1000000);
    EXPECT_EQ(t[6].start + t[6].size, 3907029168u) << "the rest of the disk";
    std::string log = testsupport::ReadFile("/var/log/partition");
    // One "OK" for each of the two logical partitions: output is appended, so the second run keeps
    // the first one's line.
    EXPECT_EQ(log, "OK\nOK\n");
    struct stat st;
    ASSERT_EQ(stat("/var/log/partition", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // The retry: a failed command runs once more; a second failure fails.
    ClearCalls();
    ASSERT_EQ(DRAVPartitionLogicalCreate("/dev/sda", &version, 7, 100, 0x83), -1)
        << "partition 6 took the rest";
    EXPECT_EQ(Calls().size(), 3u) << "the listing of partition 6, then two tries";
    // Frees the space held by the data partitions, so that partition 5 can be created again.
    ASSERT_EQ(DRAVPartitionClean("/dev/sda", PARTITION_CLEAN_DATA), 0);
    ASSERT_EQ(DRAVPartitionLogicalCreate("/dev/sda", &version, 5, 0, 0xfd), 0);
    // Delete, signature, extended partition, listing, then the first try fails.
    Control("ok\nok\nok\nok\nfail\n");
    ClearCalls();
    testsupport::LogCapture capture;
    ASSERT_EQ(DRAVPartitionLogicalCreate("/dev/sda", &version, 5, 0, 0xfd), 0);
    const auto calls = Calls();
    ASSERT_GE(calls.size(), 2u);
    // A retry repeats the identical command, so the last two entries must be equal.
    EXPECT_EQ(calls[calls.size() - 1], calls[calls.size() - 2]);
    // Logical partitions are given an absolute start with -o, unlike the -j gap of partitions 1 to
    // 3. The value is 9437184 + 16096.
    EXPECT_EQ(calls.back(),
              Sf({"-N5", "-uS", "-q", "-f", "-o9453280", "-z-1", "-tfd", "-F", "/dev/sda"}));
    EXPECT_TRUE(
        capture.Has(".*/sbin/sfdisk -N5 -uS -q -f -o9453280 -z-1 -tfd -F /dev/sda "
                    ">>/var/log/partition 2>&1"));
    // Numbers 1 to 4 are the primary slots of an MBR, so 4 is refused as a logical partition.
    EXPECT_EQ(DRAVPartitionLogicalCreate("/dev/sda", &version, 4, 0, 0xfd), -1);
    EXPECT_TRUE(capture.Has(".*Bad parameters"));
    // A disk too small for the reserved sectors has no extended partition.
    WriteFile("/.machine-fixture/md/sda/size", "1048576\n");
    // 1048576 bytes are 2048 sectors, far less than the 9437184 that come before the data
    // partition. The size is reported as 0 rather than wrapping round to a huge unsigned number.
    EXPECT_EQ(DRAVPartitionLogicalCreate("/dev/sda", &version, 5, 0, 0xfd), -1);
    EXPECT_TRUE(capture.Has(".*Failed to get ext partition size \\[/dev/sda\\], size=0"));
}

TEST(PartitionLayout, LogicalPartitionOnAGptDisk) {
    testsupport::Appliance appliance;
    InstallSfdisk();
    Model(appliance, true, false);
    // A protective entry of type 0xEE marks the table as GPT.
    Disk("sda", {{1, kRows[9].p1}, {2, kRows[9].p2}, {4, {3000000000ULL, 1000, 0xEE}}});
    int version = 7;
    ASSERT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_SYSTEM, &version), 0);
    int kind = 0;
    ASSERT_EQ(DRAVPartitionTableTypeGet("/dev/sda", &kind), 0);
    EXPECT_EQ(kind, PARTITION_TABLE_GPT);
    ASSERT_EQ(DRAVPartitionLogicalCreate("/dev/sda", &version, 5, 0, 0xfd), 0);
    Table t = State("sda");
    EXPECT_EQ(t.count(4), 0u) << "the data partitions were deleted first";
    // Partition 2's start and size, the gap and the reserved sectors add up to 9453280, the same
    // start as on the MBR disk.
    EXPECT_EQ(t[5].start, 4980736u + 16096 + 262144 + 4194304);
}

TEST(PartitionLayout, TableKindsAndSector0) {
    testsupport::Appliance appliance;
    std::string sector(512, '\0');
    WriteFile("/dev/sdc", sector);
    // Bytes 510 and 511 hold the MBR signature. Without them the sector counts as kind 1, with
    // them as kind 2.
    sector[510] = '\x55';
    sector[511] = '\xAA';
    WriteFile("/dev/sdd", sector);
    // Partition entries are 16 bytes each and the first one's type byte is at 450, so this is byte
    // 482, the type of the third entry. A protective type is thus recognised outside the first
    // entry too, giving kind 3.
    sector[450 + 16 * 2] = '\xEE';
    WriteFile("/dev/sde", sector);
    for (auto [disk, want] :
         std::vector<std::pair<const char *, int>>{{"/dev/sdc", 1}, {"sdd", 2}, {"/dev/sde", 3}}) {
        int kind = 0;
        ASSERT_EQ(DRAVPartitionTableTypeGet(disk, &kind), 0) << disk;
        EXPECT_EQ(kind, want) << disk;
    }
    testsupport::LogCapture log;
    int kind = 0;
    EXPECT_EQ(DRAVPartitionTableTypeGet("/dev/sdz", &kind), -1);
    EXPECT_TRUE(
        log.Has(".*DRAVReadOneSectorFromDev failed. szDevPath=\\[/dev/sdz\\], errno=\\[0x0900\\]"));
    EXPECT_EQ(DRAVPartitionTableTypeGet(nullptr, &kind), -1);
    EXPECT_TRUE(log.Has(".*DRAVReadOneSectorF"));
}

TEST(PartitionLayout, ExecCleanAndOutputFiles) {
    testsupport::Appliance appliance;
    testsupport::InstallMdadm();
    InstallSfdisk();
    Model(appliance, false, false);
    Disk("sda");
    // Something planted at the output name is replaced, never written through.
    WriteFile("/tmp/elsewhere", "keep");
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/partition.sda"), 0);
    // In order: partition number, type, gap before it and size, as the expected -N1, -t83, -j2048
    // and -z4096 show.
    PARTITION_SPEC req = {1, 0x83, 2048, 4096};
    ClearCalls();
    ASSERT_EQ(DRAVPartitionExec(PARTITION_EXEC_CREATE, "/dev/sda", &req), 0);
    EXPECT_EQ(testsupport::ReadFile("/tmp/elsewhere"), "keep");
    struct stat st;
    ASSERT_EQ(lstat("/tmp/partition.sda", &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(testsupport::ReadFile("/tmp/partition.sda"), "OK\n");
    // Size 0 becomes -z-1, the rest of the disk. No -M1 is expected for this request: the
    // signature is written when partition 1 is created, not for partition 2.
    req = {2, 0x82, 0, 0};
    ASSERT_EQ(DRAVPartitionExec(PARTITION_EXEC_CREATE, "/dev/sda", &req), 0);
    ASSERT_EQ(DRAVPartitionExec(PARTITION_EXEC_DELETE, "/dev/sda", &req), 0);
    EXPECT_EQ(
        Calls(),
        (std::vector<Call>{
            Sf({"-M1", "/dev/sda"}),
            Sf({"-N1", "-uS", "-q", "-f", "-j2048", "-z4096", "-t83", "-F", "/dev/sda"}),
            Sf({"-N2", "-uS", "-q", "-f", "-j0", "-z-1", "-t82", "-F", "/dev/sda"}),
            Sf({"-N2", "-q", "-f", "--no-reread", "-o0", "-z0", "-t0", "-F", "-D", "/dev/sda"}),
        }));
    EXPECT_TRUE(testsupport::Exists("/tmp/partition_create.sda"));
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVPartitionExec(PARTITION_EXEC_DELETE, "/dev/sda", &req), -1) << "gone already";
    EXPECT_TRUE(
        log.Has(".*Failed to \\[/sbin/sfdisk -N2 -q -f --no-reread -o0 -z0 -t0 -F -D "
                "/dev/sda >/tmp/partition_create.sda 2>&1\\], err=1"));
    EXPECT_EQ(DRAVPartitionExec(PARTITION_EXEC_CREATE, nullptr, &req), -1);

    // The groups; a failed delete is no error.
    ClearCalls();
    // Kinds 1, 2 and 3 delete the system partitions, the data partitions and everything, in that
    // order. The unknown kind 9 deletes nothing, but still adds the signature and returns 0.
    for (int kind : {1, 2, 3, 9}) EXPECT_EQ(DRAVPartitionClean("/dev/sda", kind), 0);
    EXPECT_EQ(Calls(), (std::vector<Call>{
                           Sf({"--fast-delete", "1:2", "/dev/sda"}),
                           Sf({"-M1", "/dev/sda"}),
                           Sf({"--fast-delete", "3:128", "/dev/sda"}),
                           Sf({"-M1", "/dev/sda"}),
                           Sf({"--fast-delete", "-1", "/dev/sda"}),
                           Sf({"-M1", "/dev/sda"}),
                           Sf({"-M1", "/dev/sda"}),
                       }));
    EXPECT_EQ(DRAVPartitionClean(nullptr, 1), -1);

    // A disk path reaches the tools as one argument, never as shell text.
    ClearCalls();
    const char *odd = "/dev/sda; touch /tmp/owned";
    DRAVPartitionTableAdd(odd);
    EXPECT_EQ(Calls(), (std::vector<Call>{Sf({"-M1", odd})}));
    EXPECT_FALSE(testsupport::Exists("/tmp/owned"));
    EXPECT_EQ(DRAVPartitionTableAdd(nullptr), -1);
    Control("kill\n");
    EXPECT_EQ(DRAVPartitionTableAdd("/dev/sda"), -1);
    EXPECT_TRUE(log.Has(".*Failed to add ms-dos signature to /dev/sda, err=-1"));

    ClearCalls();
    // Disk name and partition number are joined to /dev/sda3. The "--" ends option parsing, so the
    // device cannot be taken for an option. Number 0 is rejected.
    EXPECT_EQ(DRAVPartitionSuperblockClean("sda", 3), 0);
    EXPECT_EQ(Calls(),
              (std::vector<Call>{{"/sbin/mdadm", "--zero-superblock", "--", "/dev/sda3"}}));
    EXPECT_EQ(DRAVPartitionSuperblockClean(nullptr, 3), -1);
    EXPECT_EQ(DRAVPartitionSuperblockClean("sda", 0), -1);
}

TEST(PartitionLayout, LayoutOfTheSystemDisks) {
    testsupport::Appliance appliance;
    testsupport::InstallMdadm();
    InstallSfdisk();
    Model(appliance, true, false, {{"internalportcfg", "0x7"}, {"usbportcfg", "0x100"}});
    // Hides the machine's own block devices, leaving the three disks made below as the ones to be
    // found.
    testsupport::CoverWithTmpfs("/sys/block");
    for (const char *d : {"sda", "sdb", "sdc"})
        testsupport::MakeDirs(std::string("/sys/block/") + d);
    Disk("sda", {{1, kRows[8].p1}, {2, kRows[8].p2}});  // version 6, in no array
    Disk("sdb", {{1, kRows[6].p1}, {2, kRows[6].p2}});  // version 1, partition 3 in md2
    Disk("sdc", {{1, kRows[7].p1}, {2, kRows[7].p2}});  // version 2
    // The array name "host:2" on sdb3 makes sdb a member of array 2. sda is in no array, so its
    // version 6 layout is passed over.
    testsupport::MdadmExamine("sdb3", "Name : host:2\n");
    int version = 0;
    ASSERT_EQ(DRAVPartitionLayoutVersionGet(&version), 0);
    EXPECT_EQ(version, 1) << "the first internal disk in an array";
    // The system array's members decide when it has any.
    testsupport::MakeDirs("/sys/block/md0/md/dev-sdc1");
    version = 0;
    ASSERT_EQ(DRAVPartitionLayoutVersionGet(&version), 0);
    EXPECT_EQ(version, 2);
    // Nothing recognised: the current layout.
    Disk("sdc");
    version = 0;
    ASSERT_EQ(DRAVPartitionLayoutVersionGet(&version), 0);
    // sdb still carries version 1 and is still in an array, but md0 has a member, so sdb is not
    // consulted. With that member's disk blank the answer is 7.
    EXPECT_EQ(version, 7);
    EXPECT_EQ(DRAVPartitionLayoutVersionGet(nullptr), -1);
    // Creation without a version asks for it.
    ClearCalls();
    ASSERT_EQ(DRAVPartitionCreate("/dev/sdc", PARTITION_CREATE_SYSTEM, nullptr), 0);
    // 4980480 is the partition 1 size of version 7, the version the lookup above has just
    // returned.
    EXPECT_EQ(State("sdc")[1].size, 4980480u);

    // A common layout of several disks.
    QLIBSZLIST *list = QLIBCSzListAlloc(512);
    QLIBCSzListPush(&list, "/dev/sda");
    int common = 0;
    ASSERT_EQ(DRAVPartitionLayoutGetByDisk(list, &common), 0);
    EXPECT_EQ(common, 6);
    QLIBCSzListPush(&list, "/dev/sdb");
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVPartitionLayoutGetByDisk(list, &common), -1);
    EXPECT_TRUE(
        log.Has(".*Partition layout is not the same of disk '/dev/sdb' \\(layout version: "
                "1\\), last version layout is '6'"));
    QLIBCSzListPush(&list, "/dev/sdq");
    // Index 1 is /dev/sdb, which leaves sda and the never created sdq. The mismatch is gone, so
    // the failure now comes from the unrecognised disk.
    QLIBCSzListRemove(list, 1);
    EXPECT_EQ(DRAVPartitionLayoutGetByDisk(list, &common), -1);
    EXPECT_TRUE(log.Has(".*Partition layout is not recognized on disk '/dev/sdq'"));
    QLIBCSzListRemoveAll(list);
    EXPECT_EQ(DRAVPartitionLayoutGetByDisk(list, &common), -1);
    EXPECT_EQ(QLIBCErrGet(), 0x0D00);
    EXPECT_TRUE(log.Has(".*BAD PARAMETERS"));
    QLIBCSzListFree(list);
}

// With the HA flag file present, the size comes from the HA library, whose stub answers 123456
// here. It replaces both the "rest of the disk" default of partition 3 and an explicit size for a
// logical partition.
TEST(PartitionLayout, SizesTheHaPairRequires) {
    testsupport::Appliance appliance;
    testsupport::MachineFixture machine;
    InstallSfdisk();
    Model(appliance, true, false);
    WriteFile("/tmp/.ha.running", "");
    WriteFile("/usr/drav/dravha/lib/libdravha.so", testsupport::ReadFile(DRAVHA_STUB), 0755);
    WriteFile("/tmp/dravha_stub.state", "DRAVHAGetPartitionSize=123456\n");
    Disk("sda");
    testsupport::MakeDirs("/.machine-fixture/md/sda");
    WriteFile("/.machine-fixture/md/sda/size", "2000398934016\n");
    int version = 7;
    ASSERT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_SYSTEM, &version), 0);
    ClearCalls();
    ASSERT_EQ(DRAVPartitionCreate("/dev/sda", PARTITION_CREATE_DATA, &version), 0);
    EXPECT_EQ(Calls(), (std::vector<Call>{Sf({"-N3", "-uS", "-q", "-f", "-j262144", "-z123456",
                                              "-tfd", "-F", "/dev/sda"})}));
    ASSERT_EQ(DRAVPartitionLogicalCreate("/dev/sda", &version, 5, 1000, 0xfd), 0);
    EXPECT_EQ(State("sda")[5].size, 123456u) << "the pair's size, not the caller's";
    // The pair is asked for partition 3 of the data partition, for 2 of a logical one.
    std::string asked = testsupport::ReadFile("/tmp/dravha_stub.calls");
    EXPECT_NE(asked.find("DRAVHAGetPartitionSize\t/dev/sda\t3"), std::string::npos) << asked;
    EXPECT_NE(asked.find("DRAVHAGetPartitionSize\t/dev/sda\t2"), std::string::npos) << asked;
}
