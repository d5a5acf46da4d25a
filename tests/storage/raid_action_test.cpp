// Changes to md arrays through mdadm: the argument vectors the actions give
// the tool, what they refuse, and how they wait for the arrays' answers.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/cxx/owners.h"
#include "drav/storage_owners.h"
#include "drav_raid.h"
#include "support/appliance.h"
#include "support/drav_fixture.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/md_fixture.h"
#include "support/wait.h"

using testsupport::Appliance;
using testsupport::MdArray;
using testsupport::MdMember;
using Argv = std::vector<std::string>;

namespace {

// Shrinks the library's waits to one millisecond for each second, so a wait of 30 seconds takes
// about 30 milliseconds. Call it before the library call that waits.
void FastWaits() {
    testsupport::MakeDirs("/.machine-fixture");
    testsupport::WriteFile("/.machine-fixture/ms-per-second", "1");
}

// Builds an array in which every slot is filled. The kernel level is the md driver's number, with
// -1 for a linear array.
MdArray Array(int number, int kernelLevel, const std::vector<MdMember> &members) {
    MdArray a;
    a.number = number;
    a.kernelLevel = kernelLevel;
    a.raidDisks = static_cast<int>(members.size());
    // Members count as active whatever their state says, so a faulty one is included here unless
    // the test changes the field.
    a.activeDisks = a.raidDisks;
    a.members = members;
    return a;
}

// With no calls recorded it returns an empty vector, which fails a comparison cleanly where back()
// on an empty vector would be undefined. The call may be of any recorded tool, not just mdadm.
Argv LastCall() {
    auto calls = Appliance::Calls();
    return calls.empty() ? Argv{} : calls.back();
}

// Owns a library string list for one scope. The specs take the raw pointer p, so the SzList has to
// outlive the call that reads the spec.
struct SzList {
    // The member initialiser runs before the constructor's body, so the pushes start from an
    // allocated list. They take the address of p, so p should be read only after construction.
    QLIBSZLIST *p = QLIBCSzListAlloc(512);
    explicit SzList(const std::vector<std::string> &items) {
        for (const auto &i : items) QLIBCSzListPush(&p, i.c_str());
    }
    ~SzList() { QLIBCSzListFree(p); }
};

// The disk's size as the fixture answers it, in GiB.
void DiskGiB(const std::string &name, uint64_t gib) {
    testsupport::WriteFile("/dev/" + name, "");
    testsupport::MakeDirs("/.machine-fixture/md/" + name);
    // The fixture wants bytes: 3 GiB is 3 << 30 = 3221225472.
    testsupport::WriteFile("/.machine-fixture/md/" + name + "/size", std::to_string(gib << 30));
}

}  // namespace

// Each row gives a request and the full argument vector expected for it. The second half varies
// the test size limit and then the requests that must fail.
TEST(RaidAction, CreateArguments) {
    Appliance appliance;
    testsupport::InstallMdadm();
    // At 3 GiB the three disks all hold the 2 GiB test limit set further down.
    for (const char *d : {"sda3", "sdb3", "sdc3"}) DiskGiB(d, 3);
    // Major and minor number of the superblock format, which become "0.90" behind -e. A null
    // version gives "1.2".
    const int v090[] = {0, 90};
    struct {
        const char *what;
        std::vector<std::string> disks;
        // The slots that no disk fills are passed as the word missing, raidDevices + spares -
        // disks of them: 4 + 0 - 3 = 1 in the RAID 5 row and 3 + 1 - 2 = 2 in the RAID 6 row.
        // Without resync a RAID 1 gets --assume-clean, while a RAID 0 does not.
        int level, spares = 0, raidDevices, resync = 0;
        const int *version = nullptr;
        // Given in bytes but passed to -z in KiB: 8 GiB is 8589934592 / 1024 = 8388608. Zero
        // leaves -z out unless a test limit applies.
        uint64_t size = 0;
        // The vector is compared whole, so the order of the options counts too, and so does "--"
        // before the first disk.
        Argv argv;
    } const rows[] = {
        {.what = "RAID 5 with a missing slot",
         .disks = {"/dev/sda3", "/dev/sdb3", "/dev/sdc3"},
         .level = DRAV_RAID_LEVEL_5,
         .raidDevices = 4,
         .resync = 1,
         .argv = {"/sbin/mdadm", "-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-l5", "-n4", "-x0",
                  "--", "/dev/sda3", "/dev/sdb3", "/dev/sdc3", "missing"}},
        {.what = "RAID 1 of one device",
         .disks = {"/dev/sda3"},
         .level = DRAV_RAID_LEVEL_1,
         .raidDevices = 1,
         .version = v090,
         .argv = {"/sbin/mdadm", "-C", "/dev/md2", "-e", "0.90", "-amd", "--assume-clean", "-R",
                  "-l1", "-f", "-n1", "-x0", "--", "/dev/sda3"}},
        {.what = "RAID 0 is never clean",
         .disks = {"/dev/sda3", "/dev/sdb3"},
         .level = DRAV_RAID_LEVEL_0,
         .raidDevices = 2,
         .argv = {"/sbin/mdadm", "-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-l0", "-n2", "--",
                  "/dev/sda3", "/dev/sdb3"}},
        {.what = "spare and two missing",
         .disks = {"/dev/sda3", "/dev/sdb3"},
         .level = DRAV_RAID_LEVEL_6,
         .spares = 1,
         .raidDevices = 3,
         .resync = 1,
         .size = 8ull << 30,
         .argv = {"/sbin/mdadm", "-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-l6", "-n3", "-x1",
                  "-z", "8388608", "--", "/dev/sda3", "/dev/sdb3", "missing", "missing"}},
        {.what = "RAID 10 layout",
         .disks = {"/dev/sda3", "/dev/sdb3"},
         .level = DRAV_RAID_LEVEL_10,
         .raidDevices = 2,
         .resync = 1,
         .argv = {"/sbin/mdadm", "-C", "/dev/md2", "-e", "1.2", "-amd", "-R", "-l10", "-n2", "-pn2",
                  "--", "/dev/sda3", "/dev/sdb3"}},
    };
    for (const auto &row : rows) {
        // Lives to the end of the loop's body, so the pointer in the request stays valid through
        // the create.
        SzList disks(row.disks);
        RAID_CREATE_SPEC req = {"/dev/md2",      row.version, row.level, row.spares,
                                row.raidDevices, row.size,    disks.p,   row.resync};
        EXPECT_EQ(DRAVRaidCreate(&req), 0) << row.what;
        EXPECT_EQ(LastCall(), row.argv) << row.what;
    }

    // A root's test limit applies when every disk holds it; a user's is no limit.
    SzList two({"/dev/sda3", "/dev/sdb3"});
    // Size 0 asks for no size of its own, which leaves room for the test limit to supply one. The
    // same request is used again below while only the limit file and the disks change.
    RAID_CREATE_SPEC req = {"/dev/md2", nullptr, DRAV_RAID_LEVEL_1, 0, 2, 0, two.p, 1};
    // The number in the file's name is the limit in GiB: 2 * 1024 * 1024 = 2097152 KiB, the value
    // that then stands behind -z.
    testsupport::WriteFile("/tmp/volume.2", "");
    unsigned kib = 0;
    EXPECT_EQ(DRAVRaidTestSizeLimitGet(&kib), 1);
    EXPECT_EQ(kib, 2097152u);
    ASSERT_EQ(DRAVRaidCreate(&req), 0);
    Argv withLimit = {"/sbin/mdadm", "-C",      "/dev/md2", "-e",        "1.2",
                      "-amd",        "-R",      "-l1",      "-n2",       "-x0",
                      "-z",          "2097152", "--",       "/dev/sda3", "/dev/sdb3"};
    EXPECT_EQ(LastCall(), withLimit);
    // One disk of 1 GiB cannot hold 2 GiB, so the limit is dropped for the whole array and not
    // lowered to fit.
    DiskGiB("sdb3", 1);
    ASSERT_EQ(DRAVRaidCreate(&req), 0);
    Argv without = {"/sbin/mdadm", "-C",  "/dev/md2", "-e", "1.2",       "-amd",     "-R",
                    "-l1",         "-n2", "-x0",      "--", "/dev/sda3", "/dev/sdb3"};
    EXPECT_EQ(LastCall(), without) << "a disk below the limit";
    // Back to 3 GiB, so that the file's owner is the one remaining reason for the limit not to
    // apply.
    DiskGiB("sdb3", 3);
    ASSERT_EQ(chown("/tmp/volume.2", 1000, 1000), 0);
    EXPECT_EQ(DRAVRaidTestSizeLimitGet(&kib), 0);
    ASSERT_EQ(DRAVRaidCreate(&req), 0);
    EXPECT_EQ(LastCall(), without) << "a user's file sets no limit";
    unlink("/tmp/volume.2");
    // A limit of zero counts as none.
    testsupport::WriteFile("/tmp/volume.0", "");
    EXPECT_EQ(DRAVRaidTestSizeLimitGet(&kib), 0);
    unlink("/tmp/volume.0");

    // Refused: two spares of two disks, a device text past the buffer; a failure.
    RAID_CREATE_SPEC bad = {"/dev/md2", nullptr, DRAV_RAID_LEVEL_5, 2, 3, 0, two.p, 1};
    testsupport::LogCapture log;
    EXPECT_EQ(DRAVRaidCreate(&bad), -1);
    EXPECT_TRUE(log.Has(".*Bad parameters"));
    // Forty names of 19 characters make 760 characters before any separators.
    std::vector<std::string> many(40, "/dev/sda3-long-name");
    SzList manyDisks(many);
    RAID_CREATE_SPEC tooLong = {"/dev/md2", nullptr, DRAV_RAID_LEVEL_5, 0, 40, 1, manyDisks.p, 1};
    // The result -1 alone could also come from a failing tool; an unchanged number of calls shows
    // that the refusal came first.
    size_t before = Appliance::Calls().size();
    EXPECT_EQ(DRAVRaidCreate(&tooLong), -1);
    EXPECT_EQ(Appliance::Calls().size(), before) << "nothing runs";
    // The first argument is matched against the start of mdadm's arguments and the second is the
    // exit status it then gives.
    testsupport::MdadmFail("-C /dev/md2", 1);
    EXPECT_EQ(DRAVRaidCreate(&req), -1);
    EXPECT_TRUE(
        log.Has(".*Failed to do '/sbin/mdadm -C /dev/md2 -e 1.2 -amd  -R -l1  -n2  -x0   "
                "/dev/sda3 /dev/sdb3 > /dev/null 2>&1'"));
}

// Covers the remaining changes to an array in turn: assembling, adding a disk, changing the slot
// count and stopping.
TEST(RaidAction, AssembleAddGrowStop) {
    Appliance appliance;
    testsupport::InstallMdadm();
    FastWaits();
    SzList devices({"/dev/sda3", "/dev/sdb3"});
    // The UUID turns into -u and the 1 into -f. The spec in DeviceNamesStayDevices leaves both
    // out, and so does its argument vector.
    RAID_ASSEMBLE_SPEC as = {"/dev/md2", "u:u:u:u", 1, devices.p};
    testsupport::LogCapture log;
    testsupport::MdadmFail("/dev/md2 -A", 1);
    EXPECT_EQ(DRAVRaidAssemble(&as), 0) << "the tool's status is not looked at";
    EXPECT_EQ(LastCall(), (Argv{"/sbin/mdadm", "/dev/md2", "-A", "-f", "-u", "u:u:u:u", "--run",
                                "--", "/dev/sda3", "/dev/sdb3"}));
    EXPECT_TRUE(
        log.Has(".*Do cmd: '/sbin/mdadm /dev/md2 -A -f -u u:u:u:u --run /dev/sda3 "
                "/dev/sdb3 > /dev/null 2>&1'"));

    // Four arrays of different kernel levels, because the way to add a disk or change the slot
    // count depends on the level: 1 is a mirror, 0 is striped, -1 is linear and 5 has parity.
    testsupport::WriteMdArray(Array(2, 1, {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}}));
    testsupport::WriteMdArray(Array(3, 0, {{"sda4", "in_sync", "0"}}));
    testsupport::WriteMdArray(Array(4, -1, {{"sda6", "in_sync", "0"}}));
    testsupport::WriteMdArray(Array(5, 5, {{"sda7", "in_sync", "0"}, {"sdb7", "in_sync", "1"}}));
    EXPECT_EQ(DRAVRaidAdd("/dev/md2", "/dev/sdc3"), 0);
    EXPECT_EQ(LastCall(), (Argv{"/sbin/mdadm", "/dev/md2", "-a", "--", "/dev/sdc3"}));
    // A linear array has no spares, so a disk joins it through --grow.
    EXPECT_EQ(DRAVRaidAdd("/dev/md4", "/dev/sdc6"), 0);
    EXPECT_EQ(LastCall(), (Argv{"/sbin/mdadm", "--grow", "/dev/md4", "-a", "--", "/dev/sdc6"}));
    // A striped array takes no further disk. The 1 in the log is the library's own level value;
    // the kernel level written for md3 is 0.
    EXPECT_EQ(DRAVRaidAdd("/dev/md3", "/dev/sdc4"), -1);
    EXPECT_TRUE(log.Has(".*Bad raid level to add disk: 1"));
    EXPECT_EQ(DRAVRaidAdd("/dev/md9", "/dev/sdc4"), -1);
    EXPECT_TRUE(log.Has(".*Failed to get RAID '/dev/md9' info\\. Can not add disk into it\\. "));
    // The log shows both forms of the same failure: exit status 2, and the raw wait status 2 * 256
    // = 512.
    testsupport::MdadmFail("/dev/md2 -a -- /dev/sdd3", 2);
    EXPECT_EQ(DRAVRaidAdd("/dev/md2", "/dev/sdd3"), -1);
    EXPECT_TRUE(
        log.Has(".*Failed to '/sbin/mdadm /dev/md2 -a /dev/sdd3 > /tmp/raid_add.log "
                "2>&1', WEXITSTATUS\\(err\\) = 2, ret = 512"));
    // The tool's log is no link to follow.
    unlink("/tmp/raid_add.log");
    testsupport::WriteFile("/tmp/target", "kept");
    ASSERT_EQ(symlink("/tmp/target", "/tmp/raid_add.log"), 0);
    // With the link in place the add has to fail before mdadm starts, and the file behind the link
    // has to keep its text.
    size_t before = Appliance::Calls().size();
    EXPECT_EQ(DRAVRaidAdd("/dev/md2", "/dev/sdc3"), -1);
    EXPECT_EQ(Appliance::Calls().size(), before);
    EXPECT_EQ(testsupport::ReadFile("/tmp/target"), "kept");

    // The second argument is how many slots to add, not the new total: 2 + 1 = 3.
    EXPECT_EQ(DRAVRaidDevCountChange("/dev/md2", 1), 0);
    EXPECT_EQ(LastCall(), (Argv{"/sbin/mdadm", "--grow", "/dev/md2", "-n", "3"}));
    // RAID 5 goes from 2 to 4 slots, and this reshape also gets a backup file.
    EXPECT_EQ(DRAVRaidDevCountChange("/dev/md5", 2), 0);
    Argv grow = LastCall();
    // An assertion and not an expectation, because the next lines index elements 4 and 5.
    ASSERT_EQ(grow.size(), 6u);
    EXPECT_EQ(grow[4], "4");
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(grow[5].rfind("--backup-file=/etc/raid/bkp_reshape/md5_", 0), 0u) << grow[5];
    // The 15 characters behind the prefix are not fixed, so only their number is checked.
    EXPECT_EQ(grow[5].size(), std::string("--backup-file=/etc/raid/bkp_reshape/md5_").size() + 15);
    EXPECT_EQ(DRAVRaidDevCountChange("/dev/md5", 0), -1);
    EXPECT_TRUE(log.Has(".*Bad parameters: diskCount=0 "));

    EXPECT_EQ(DRAVRaidStop("/dev/md4"), 0);
    EXPECT_EQ(LastCall(), (Argv{"/sbin/mdadm", "-S", "--", "/dev/md4"}));
    testsupport::MdadmFail("-S -- /dev/md3", 1);
    EXPECT_EQ(DRAVRaidStop("/dev/md3"), -1);
    EXPECT_TRUE(log.Has(".*Failed to mdadm stop '/dev/md3'"));
    // The path has 5 + 115 = 120 characters.
    EXPECT_EQ(DRAVRaidStop(("/dev/" + std::string(115, 'x')).c_str()), -1) << "past the buffer";
}

// The fixture's member states decide whether the wait between marking a disk faulty and removing
// it comes to an end.
TEST(RaidAction, RemoveDiskWaitsForTheFault) {
    Appliance appliance;
    testsupport::InstallMdadm();
    FastWaits();
    testsupport::WriteMdArray(Array(2, 1, {{"sda3", "faulty", "0"}, {"sdb3", "in_sync", "1"}}));
    // The last argument 1 asks for the disk to be failed first. Its state is faulty already, so
    // the wait ends and -r follows -f.
    EXPECT_EQ(DRAVRaidRemoveDisk("/dev/md2", "/dev/sda3", 1), 0);
    auto calls = Appliance::Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], (Argv{"/sbin/mdadm", "/dev/md2", "-f", "--", "/dev/sda3"}));
    EXPECT_EQ(calls.back(), (Argv{"/sbin/mdadm", "/dev/md2", "-r", "--", "/dev/sda3"}));
    // A member that stays in sync through the six checks is not removed.
    testsupport::LogCapture log;
    size_t before = Appliance::Calls().size();
    // Nothing changes sdb3 from in_sync, so the wait runs out.
    EXPECT_EQ(DRAVRaidRemoveDisk("/dev/md2", "/dev/sdb3", 1), -1);
    EXPECT_TRUE(log.Has(".*Failed to fault dev /dev/sdb3, errno=0X.*"));
    EXPECT_EQ(Appliance::Calls().size(), before + 1) << "only the fail ran";
    testsupport::MdadmFail("/dev/md2 -r", 1);
    // With 0 there is neither a -f nor a wait, so the failure can come only from -r. The raw
    // status in the log is 1 * 256 = 256.
    EXPECT_EQ(DRAVRaidRemoveDisk("/dev/md2", "/dev/sdb3", 0), -1);
    EXPECT_TRUE(
        log.Has(".*Failed to remove '/dev/sdb3' from '/dev/md2', WEXITSTATUS\\(err\\) = 1, "
                "err = 256"));
}

// A caller's device name reaches mdadm only as a device path behind "--":
// an option, a bare name or a way out of "/dev" is refused before the tool runs.
TEST(RaidAction, DeviceNamesStayDevices) {
    Appliance appliance;
    testsupport::InstallMdadm();
    FastWaits();
    testsupport::WriteMdArray(Array(2, 1, {{"sda3", "faulty", "0"}, {"sdb3", "in_sync", "1"}}));
    // One way for a name to reach the tool. The lambda puts the tested name in one position and
    // keeps the others valid, so a refusal can only be about that name.
    struct Row {
        const char *what;
        std::function<int(const char *)> call;
        const char *real;  // a name that works
        int result = 0;    // of the real name
        // Since the good name goes through the same lambda, this also proves that the row does not
        // refuse everything.
        Argv argv;         // the tool's last call with the real name
    };
    // The tested name is the second member, behind a valid one, so checking just the first entry
    // of the list would not be enough.
    auto assemble = [](const char *path, const char *device) {
        SzList devices({"/dev/sda3", device});
        RAID_ASSEMBLE_SPEC as = {path, nullptr, 0, devices.p};
        return DRAVRaidAssemble(&as);
    };
    auto create = [](const char *path, const char *device) {
        SzList disks({"/dev/sda4", device});
        // Two slots for two disks, so the expected vectors contain no missing.
        RAID_CREATE_SPEC req = {path, nullptr, DRAV_RAID_LEVEL_1, 0, 2, 0, disks.p, 1};
        return DRAVRaidCreate(&req);
    };
    const Row rows[] = {
        {.what = "remove from",
         .call = [](const char *n) { return DRAVRaidRemoveDisk(n, "/dev/sda3", 0); },
         .real = "/dev/md2",
         .argv = {"/sbin/mdadm", "/dev/md2", "-r", "--", "/dev/sda3"}},
        {.what = "remove member",
         .call = [](const char *n) { return DRAVRaidRemoveDisk("/dev/md2", n, 1); },
         .real = "/dev/sda3",
         .argv = {"/sbin/mdadm", "/dev/md2", "-r", "--", "/dev/sda3"}},
        {.what = "stop",
         .call = DRAVRaidStop,
         .real = "/dev/md7",
         .argv = {"/sbin/mdadm", "-S", "--", "/dev/md7"}},
        {.what = "superblock",
         .call =
             [](const char *n) {
                 // The examined device has no superblock, so the good name gives 0 as well: the
                 // row is about the call's arguments, not about a record.
                 RAID_SUPERBLOCK sb = {};
                 return DRAVRaidSuperblockGet(n, &sb);
             },
         .real = "/dev/sdb3",
         .argv = {"/sbin/mdadm", "-E", "--", "/dev/sdb3"}},
        {.what = "add to",
         .call = [](const char *n) { return DRAVRaidAdd(n, "/dev/sdc3"); },
         .real = "/dev/md2",
         .argv = {"/sbin/mdadm", "/dev/md2", "-a", "--", "/dev/sdc3"}},
        {.what = "add member",
         .call = [](const char *n) { return DRAVRaidAdd("/dev/md2", n); },
         .real = "/dev/sdd3",
         .argv = {"/sbin/mdadm", "/dev/md2", "-a", "--", "/dev/sdd3"}},
        {.what = "grow",
         .call = [](const char *n) { return DRAVRaidDevCountChange(n, 1); },
         .real = "/dev/md2",
         .argv = {"/sbin/mdadm", "--grow", "/dev/md2", "-n", "3"}},
        {.what = "assemble",
         .call = [&](const char *n) { return assemble(n, "/dev/sdb3"); },
         .real = "/dev/md5",
         .argv = {"/sbin/mdadm", "/dev/md5", "-A", "--run", "--", "/dev/sda3", "/dev/sdb3"}},
        {.what = "assemble member",
         .call = [&](const char *n) { return assemble("/dev/md5", n); },
         .real = "/dev/sdc3",
         .argv = {"/sbin/mdadm", "/dev/md5", "-A", "--run", "--", "/dev/sda3", "/dev/sdc3"}},
        {.what = "create",
         .call = [&](const char *n) { return create(n, "/dev/sdb4"); },
         .real = "/dev/md6",
         .argv = {"/sbin/mdadm", "-C", "/dev/md6", "-e", "1.2", "-amd", "-R", "-l1", "-n2", "-x0",
                  "--", "/dev/sda4", "/dev/sdb4"}},
        {.what = "create member",
         .call = [&](const char *n) { return create("/dev/md6", n); },
         .real = "/dev/sdc4",
         .argv = {"/sbin/mdadm", "-C", "/dev/md6", "-e", "1.2", "-amd", "-R", "-l1", "-n2", "-x0",
                  "--", "/dev/sda4", "/dev/sdc4"}},
    };
    // A short option, a long option, a path that leaves /dev through "..", a name without its
    // directory and an empty text.
    const char *const hostile[] = {"-rf", "--help", "/dev/../etc/x", "md0", ""};
    testsupport::LogCapture log;
    for (const Row &row : rows) {
        for (const char *name : hostile) {
            const std::string shown = std::string(row.what) + " [" + name + "]";
            const size_t before = Appliance::Calls().size();
            // Cleared so that the parameter error checked below has to come from this very call.
            QLIBCErrSet(0);
            EXPECT_EQ(row.call(name), -1) << shown;
            EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM) << shown;
            // Compared for each name, so a single stray run is reported with the row and name that
            // caused it.
            EXPECT_EQ(Appliance::Calls().size(), before) << shown << ": mdadm ran";
        }
        EXPECT_EQ(row.call(row.real), row.result) << row.what;
        EXPECT_EQ(LastCall(), row.argv) << row.what;
    }
    log.ExpectHasAll({".*device path refused: \\[-rf\\]", ".*device path refused: \\[md0\\]",
                      ".*device path refused: \\[/dev/\\.\\./etc/x\\]"});
}

// Two small helpers: the path of an array's scrubbing marker in the root directory, and the switch
// for remapping bad sectors in sysfs.
TEST(RaidAction, ScrubbingMarkerAndRemap) {
    Appliance appliance;
    char buf[64];
    // "/.scrubbing.md2" has 15 characters, so with the terminator 15 bytes are one too few and 16
    // just fit.
    EXPECT_EQ(DRAVRaidGenDataScrubbingFilePath("/dev/md2", buf, 15), -1);
    ASSERT_EQ(DRAVRaidGenDataScrubbingFilePath("/dev/md2", buf, 16), 0);
    EXPECT_STREQ(buf, "/.scrubbing.md2");
    // The leading /dev/ is dropped and the remaining slash becomes a dot, which keeps the marker a
    // single file in the root directory.
    ASSERT_EQ(DRAVRaidGenDataScrubbingFilePath("/dev/vg1/lv", buf, sizeof(buf)), 0);
    EXPECT_STREQ(buf, "/.scrubbing.vg1.lv");
    // Nothing is left for a name once the slashes are gone.
    EXPECT_EQ(DRAVRaidGenDataScrubbingFilePath("///", buf, sizeof(buf)), -1);
    testsupport::WriteFile("/.scrubbing.md2", "");
    EXPECT_EQ(DRAVRaidRemoveDataScrubbing("/dev/md2"), 0);
    EXPECT_NE(access("/.scrubbing.md2", F_OK), 0);
    EXPECT_EQ(DRAVRaidRemoveDataScrubbing(nullptr), -1);

    testsupport::WriteMdArray(Array(2, 1, {{"sda3", "in_sync", "0"}}));
    testsupport::MakeDirs("/sys/block/md2/md");
    testsupport::WriteFile("/sys/block/md2/md/auto_remap", "0\n");
    // Any flag but zero should switch the remap on, so the 7 is written as 1.
    EXPECT_EQ(DRAVRaidBadSectorRemap("/dev/md2", 7), 0);
    EXPECT_EQ(testsupport::ReadFile("/sys/block/md2/md/auto_remap"), "1\n");
    EXPECT_EQ(DRAVRaidBadSectorRemap("/dev/md2", 0), 0);
    EXPECT_EQ(testsupport::ReadFile("/sys/block/md2/md/auto_remap"), "0\n");
    testsupport::LogCapture log;
    // No sysfs file was made for md7, so the write fails and the log names the path.
    EXPECT_EQ(DRAVRaidBadSectorRemap("/dev/md7", 1), -1);
    EXPECT_TRUE(log.Has(".*failed to echo 1 > /sys/block/md7/md/auto_remap, errno=0x1"));
    EXPECT_EQ(DRAVRaidBadSectorRemap("/dev/sda", 1), -1);
    // Even without an array there is an answer, 65536, and no failure.
    EXPECT_EQ(DRAVRaidMetaReservedGet(nullptr), 65536u);
}

// The wait is meant to tell an array that is still settling from one that has settled in the wrong
// state.
TEST(RaidAction, RebuildWaitSettles) {
    Appliance appliance;
    FastWaits();
    // RAID 10 takes its status from the array's answer.
    MdArray a = Array(2, 10, {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}});
    a.arrayStatus = 0;
    testsupport::WriteMdArray(a);
    // Status 0 of the fixture reads as normal, so the wait is over at once.
    EXPECT_EQ(DRAVRaidRebuildWait("/dev/md2", DRAV_RAID_STATUS_NORMAL), 0);
    // Degraded with every slot active: six more polls, then the status counts.
    a.arrayStatus = 1;
    testsupport::WriteMdArray(a);
    testsupport::LogCapture log;
    // The fixture's 1 appears in the log as the library's status 2. Since rebuilding is 0 there is
    // nothing left to wait for, and the wrong status is reported.
    EXPECT_EQ(DRAVRaidRebuildWait("/dev/md2", DRAV_RAID_STATUS_NORMAL), -1);
    EXPECT_TRUE(log.Has(".*/dev/md2 build error, status is 2, rebuilding: 0"));
    // A wanted status of 0 asks for none in particular, so the same degraded array now counts as
    // settled.
    EXPECT_EQ(DRAVRaidRebuildWait("/dev/md2", 0), 0);
    // An array that cannot be read is tried again before the wait gives up, which is where the
    // retry=5 in the log comes from.
    EXPECT_EQ(DRAVRaidRebuildWait("/dev/md8", 0), -1);
    EXPECT_TRUE(
        log.Has(".*Failed to get /dev/md8 info, error=\\[0x.*\\], return=-?[0-9]+, "
                "retry=5"));
}

// The system pair is md0 for root and md1 for swap, and a disk's state is drawn from both.
TEST(RaidAction, SystemArrays) {
    Appliance appliance;
    testsupport::InstallMdadm();
    RAID_SYSTEM pair = {};
    testsupport::LogCapture log;
    // Without arrays the call fails and leaves the root pointer null, so there is nothing to free.
    EXPECT_EQ(DRAVRaidSystemGet(&pair), -1);
    EXPECT_EQ(pair.root, nullptr);
    // Disk sda belongs to root only. Disk sdb is faulty in root but in sync in swap, so the two
    // arrays disagree about it.
    testsupport::WriteMdArray(Array(0, 1, {{"sda1", "in_sync", "0"}, {"sdb1", "faulty", "1"}}));
    testsupport::WriteMdArray(Array(1, 1, {{"sdb2", "in_sync", "0"}}));
    ASSERT_EQ(DRAVRaidSystemGet(&pair), 0);
    int root = 0, swap = 0, state = 0;
    // The result 1 says that the disk is in at least one of the arrays, while the two outputs keep
    // root and swap apart.
    EXPECT_EQ(DRAVRaidSystemDiskStatusDetailGet(&pair, "/dev/sda", &root, &swap), 1);
    EXPECT_EQ(root, DRAV_RAID_DISK_IN_SYNC);
    EXPECT_EQ(swap, DRAV_RAID_DISK_NOT_MEMBER);
    EXPECT_EQ(DRAVRaidSystemDiskStatusGet(&pair, "/dev/sdc", &state), 0);
    EXPECT_EQ(state, DRAV_RAID_DISK_NOT_MEMBER);
    // The worse of sdb's two states decides: the sound swap member does not hide the faulty root
    // member.
    EXPECT_EQ(DRAVRaidSystemDiskStatusGet(&pair, "/dev/sdb", &state), 1);
    EXPECT_EQ(state, 2) << "a faulty root member needs repair";
    EXPECT_EQ(DRAVRaidSystemDiskStatusGet(nullptr, "/dev/sdb", &state), -1);
    // Freeing also clears both pointers, so the struct does not keep addresses of released
    // records.
    DRAVRaidSystemFree(&pair);
    EXPECT_EQ(pair.root, nullptr);
    EXPECT_EQ(pair.swap, nullptr);
}

// Removal has to find the members' old superblocks on the disks. Four partitions are offered and
// only two may be wiped.
TEST(RaidAction, RemoveCleansOnlyTheApplianceDisks) {
    Appliance appliance;
    // internal a-d, USB i and j.
    appliance.Defaults({{"internalportcfg", "0xF"}, {"usbportcfg", "0x300"}});
    testsupport::InstallMdadm();
    // The same record is given to two internal partitions and to the USB one, so the UUID alone
    // cannot tell sdi3 from a real member.
    const std::string sb = "Version : 1.2\nArray UUID : 11:22:33:44\nName : host:2\n";
    for (const char *d : {"sda3", "sdb3", "sdi3"}) testsupport::MdadmExamine(d, sb);
    testsupport::MdadmExamine("sdc3", "Version : 1.2\nArray UUID : 55:66:77:88\n");
    testsupport::WriteFile("/tmp/partitions",
                           "major minor  #blocks  name\n\n"
                           "   8        3    1000 sda3\n"
                           "   8       19    1000 sdb3\n"
                           "   8       35    1000 sdc3\n"
                           "   8      131    1000 sdi3\n");
    // The bind mount lays the prepared table over the kernel's, so the library reads it at the
    // usual path. It has to be undone at the end of the test.
    ASSERT_EQ(mount("/tmp/partitions", "/proc/partitions", nullptr, MS_BIND, nullptr), 0)
        << strerror(errno);
    testsupport::WriteMdArray(Array(2, 1, {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}}));
    RAID_INFO *raw = nullptr;
    ASSERT_EQ(DRAVRaidInfoGet("/dev/md2", &raw), 1);
    // Takes over the record right after the call, so it is freed even when an assertion below
    // leaves the test early.
    drav::RaidInfoPtr info(raw);
    char uuid[64];
    ASSERT_EQ(DRAVRaidUUIDGet("/dev/md2", uuid, sizeof(uuid)), 1);
    EXPECT_STREQ(uuid, "11:22:33:44");
    // The question is put with a whole disk although the members are partitions: sdb counts
    // through sdb3, while sdc3 belongs to another array.
    EXPECT_EQ(DRAVRaidIsDiskBelongTo(info.get(), 0, "/dev/sdb"), 1);
    EXPECT_EQ(DRAVRaidIsDiskBelongTo(info.get(), 3, "/dev/sdc"), 0);
    size_t before = Appliance::Calls().size();
    ASSERT_EQ(DRAVRaidRemove(info.get()), 0);
    std::vector<Argv> changes;
    auto calls = Appliance::Calls();
    // Examining with -E only reads, so those calls are left out. The size is tested first because
    // the second word is read right after it.
    for (size_t i = before; i < calls.size(); ++i)
        if (calls[i].size() > 1 && calls[i][1] != "-E") changes.push_back(calls[i]);
    // Comparing the vectors also fixes the order: the array is stopped before its members'
    // superblocks are zeroed.
    EXPECT_EQ(changes, (std::vector<Argv>{{"/sbin/mdadm", "-S", "--", "/dev/md2"},
                                          {"/sbin/mdadm", "--zero-superblock", "--", "/dev/sda3"},
                                          {"/sbin/mdadm", "--zero-superblock", "--", "/dev/sdb3"}}))
        << "the USB clone sdi3 and sdc3 of another array keep theirs";
    // A buffer of size zero cannot hold even the terminator and is refused.
    EXPECT_EQ(DRAVRaidUUIDGet("/dev/md2", uuid, 0), -1);
    testsupport::MdadmFail("-S -- /dev/md2", 1);
    // If the array does not stop, the removal as a whole fails.
    EXPECT_EQ(DRAVRaidRemove(info.get()), -1);
    EXPECT_EQ(umount("/proc/partitions"), 0);
}

// The partition table read by the superblock cleaning, one shape a row: lines
// whole however long, a last line without its newline passed over, a table
// that cannot be read a failure.
struct CleanRow {
    // Also serves as the test's name suffix, so it has to be unique and made of letters and digits
    // only.
    const char *what;
    std::string table = {};  // empty: a file that opens but fails to read
    int result;
    // Devices expected behind --zero-superblock, in the order of the calls; empty when nothing may
    // be wiped.
    std::vector<std::string> zeroed = {};
    // A pattern the log has to contain, or null when the row makes no demand on the log.
    const char *log = nullptr;
};

// GoogleTest finds this by the argument's type and prints the row's name instead of the struct's
// raw bytes.
void PrintTo(const CleanRow &row, std::ostream *os) {
    *os << row.what;
}

// Fills head with x up to 255 bytes, so the tail starts at the 256th byte. A reader that took
// lines in pieces of 255 would see the tail as a line of its own. The head must not be longer than
// 255.
static std::string CutAt255(std::string head, const std::string &tail) {
    return head + std::string(255 - head.size(), 'x') + tail;
}

// Both partitions carry the wanted UUID in these tests, so what gets wiped depends on the table's
// lines alone. In the second row the device name is a run of x and sdb3 is only its tail, hence no
// device is expected.
const CleanRow kCleanRows[] = {
    {.what = "ALongLineIsOneLine",
     .table =
         "major minor  #blocks  name\n\n   8        3    1000 sda3" + std::string(300, ' ') + "\n",
     .result = 0,
     .zeroed = {"/dev/sda3"}},
    // Its tail past the 255th byte looks like an entry of its own.
    {.what = "TheTailOfALongLineIsNoEntry",
     .table = CutAt255("   8        3    1000 ", " 8 19 1000 sdb3\n"),
     .result = 0},
    {.what = "ALastLineWithoutItsNewline",
     .table = "   8        3    1000 sda3\n   8       19    1000 sdb3",
     .result = 0,
     .zeroed = {"/dev/sda3"}},
    {.what = "ATableThatCannotBeRead",
     .result = -1,
     .log = "raid_clean_superblock\\.cpp:[0-9]+ Failed to do '/bin/grep sd /proc/partitions'"},
};

class RaidCleanSuperblock : public ::testing::TestWithParam<CleanRow> {};

// Calls the cleaning step directly and reads its choice of devices from the recorded mdadm calls.
TEST_P(RaidCleanSuperblock, ReadsThePartitionTableLineByLine) {
    const CleanRow &row = GetParam();
    Appliance appliance;
    // Each bit stands for a disk letter: 0xF sets bits 0 to 3, sda to sdd, and 0x300 sets bits 8
    // and 9, sdi and sdj.
    appliance.Defaults({{"internalportcfg", "0xF"}, {"usbportcfg", "0x300"}});
    testsupport::InstallMdadm();
    const std::string sb = "Version : 1.2\nArray UUID : 11:22:33:44\nName : host:2\n";
    for (const char *d : {"sda3", "sdb3"}) testsupport::MdadmExamine(d, sb);
    // The test's own memory reads fail from the first byte (EIO).
    const std::string table = row.table.empty() ? "/proc/self/mem" : "/tmp/partitions";
    // The row without text uses the kernel's own file, which must not be written to.
    if (!row.table.empty()) testsupport::WriteFile(table, row.table);
    ASSERT_EQ(mount(table.c_str(), "/proc/partitions", nullptr, MS_BIND, nullptr), 0)
        << strerror(errno);
    testsupport::LogCapture log;
    // The record is empty, so the members can be found only through the UUID and the partition
    // table.
    const RAID_INFO info = {};
    EXPECT_EQ(DRAVRaidCleanSuperblock(&info, "11:22:33:44"), row.result);
    std::vector<std::string> zeroed = {};
    // A wiping call has four words, the tool, the option, "--" and the device, so the device is at
    // index 3. Testing the size first keeps both indexes in range.
    for (const Argv &call : Appliance::Calls())
        if (call.size() == 4 && call[1] == "--zero-superblock") zeroed.push_back(call[3]);
    EXPECT_EQ(zeroed, row.zeroed);
    if (row.log != nullptr) log.ExpectHasAll({row.log});
    EXPECT_EQ(umount("/proc/partitions"), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, RaidCleanSuperblock, ::testing::ValuesIn(kCleanRows),
                         [](const ::testing::TestParamInfo<CleanRow> &info) {
                             return std::string(info.param.what);
                         });

namespace {

// Counts the recorded waits of exactly this length. Whole lines are compared, so "wait 1" does not
// count a "wait 10".
int Waits(unsigned seconds) {
    int n = 0;
    for (const auto &l : testsupport::ReadLines("/.machine-fixture/calls"))
        n += l == "wait " + std::to_string(seconds) ? 1 : 0;
    return n;
}

// Runs step from a thread of the test once the library has begun its nth
// wait of that many seconds (the machine fixture's "calls" record, each line
// seen as it is written), so that the arrays change while the library waits
// between two of its reads.
class AtWait {
  public:
    // The members are initialised in the order of their declaration, not of this list. The watch
    // and the stop descriptor are therefore ready before the thread that uses them starts.
    AtWait(unsigned seconds, int nth, std::function<void()> step)
        : stop_(eventfd(0, EFD_CLOEXEC)), thread_([this, seconds, nth, step = std::move(step)] {
              // Counted after the watch is set, so a line between the two is not missed.
              do {
                  // At least nth and not exactly nth, because the library may have begun another
                  // wait by the time the thread wakes up.
                  if (Waits(seconds) >= nth) {
                      // Runs at most once, since the thread ends right after it.
                      step();
                      return;
                  }
              } while (events_.Next(testsupport::kPatience, stop_.Get()));
          }) {}
    // Wakes a thread that is still watching, then waits for it. If the step has already run, the
    // thread has left its loop and the write has no effect.
    ~AtWait() {
        (void)eventfd_write(stop_.Get(), 1);
        // A std::thread destroyed while still joinable would end the program, and the thread reads
        // members that are destroyed after this.
        thread_.join();
    }

  private:
    testsupport::DirEvents events_{"/.machine-fixture"};
    qlibc::Fd stop_;
    // Has to stay the last member, because it uses the two above from the moment it starts.
    std::thread thread_;
};

// A plain copy of what a test compares, so that one expectation covers the status, the counts and
// the members together.
struct Seen {
    // Only spareDisks has a default, but an empty Seen{} sets the other counts to zero as well.
    int status, raidDisks, activeDisks, spareDisks = 0;
    std::vector<std::pair<std::string, int>> members = {};  // path, state
    bool operator==(const Seen &) const = default;
};

// GoogleTest uses this to print both sides when two records differ.
std::ostream &operator<<(std::ostream &out, const Seen &s) {
    out << "status " << s.status << " slots " << s.raidDisks << " active " << s.activeDisks
        << " spares " << s.spareDisks << ":";
    for (const auto &[path, state] : s.members) out << " " << path << "=" << state;
    return out;
}

// What the library reads of the array; result 0 or -1 as an empty record.
Seen Read(const char *path, int *pResult = nullptr) {
    RAID_INFO *raw = nullptr;
    int rc = DRAVRaidInfoGet(path, &raw);
    // Stored before the early return, so the caller can tell 0, not running, from -1, a failure;
    // both give the same empty record.
    if (pResult != nullptr) *pResult = rc;
    drav::RaidInfoPtr info(raw);
    if (rc != 1) return Seen{};
    Seen s = {.status = info->status,
              .raidDisks = info->raidDisks,
              .activeDisks = info->activeDisks,
              .spareDisks = info->spareDisks};
    for (const RAID_DISK *d = info->disks; d != nullptr; d = d->next)
        s.members.push_back({d->path, d->state});
    // Sorted by path, so an expectation does not depend on the order of the library's list.
    std::sort(s.members.begin(), s.members.end());
    return s;
}

}  // namespace

// One array's life through the tool, each step read back as the library sees it.
TEST(RaidAction, ArrayLifeThroughTheTool) {
    // The steps build on each other: the array made first is the one that later gains, loses and
    // regains members, so a step cannot be moved or left out alone.
    Appliance appliance;
    // 0xFF makes sda to sdh internal, so sde, which joins later, is among the disks that removal
    // may clean.
    appliance.Defaults({{"internalportcfg", "0xFF"}, {"usbportcfg", "0x300"}});
    testsupport::InstallMdadm();
    testsupport::CoverSysBlock();
    FastWaits();
    constexpr int kSync = DRAV_RAID_DISK_IN_SYNC, kSpare = DRAV_RAID_DISK_SPARE;
    SzList three({"/dev/sda3", "/dev/sdb3", "/dev/sdc3"});
    // Three disks for three slots, so the array starts full and the next disk can only become a
    // spare.
    RAID_CREATE_SPEC req = {"/dev/md2", nullptr, DRAV_RAID_LEVEL_5, 0, 3, 0, three.p, 1};
    ASSERT_EQ(DRAVRaidCreate(&req), 0);
    EXPECT_EQ(
        Read("/dev/md2"),
        (Seen{.status = DRAV_RAID_STATUS_NORMAL,
              .raidDisks = 3,
              .activeDisks = 3,
              .members = {{"/dev/sda3", kSync}, {"/dev/sdb3", kSync}, {"/dev/sdc3", kSync}}}));

    ASSERT_EQ(DRAVRaidAdd("/dev/md2", "/dev/sdd3"), 0);
    EXPECT_EQ(Read("/dev/md2"), (Seen{.status = DRAV_RAID_STATUS_NORMAL,
                                      .raidDisks = 3,
                                      .activeDisks = 3,
                                      .spareDisks = 1,
                                      .members = {{"/dev/sda3", kSync},
                                                  {"/dev/sdb3", kSync},
                                                  {"/dev/sdc3", kSync},
                                                  {"/dev/sdd3", kSpare}}}))
        << "a full array takes a spare";

    // With the fault asked for, sdb3 is failed and removed, and sdd3 moves from spare to in sync.
    // The active count stays at 3 and no spare is left.
    ASSERT_EQ(DRAVRaidRemoveDisk("/dev/md2", "/dev/sdb3", 1), 0);
    EXPECT_EQ(Read("/dev/md2"),
              (Seen{.status = DRAV_RAID_STATUS_NORMAL,
                    .raidDisks = 3,
                    .activeDisks = 3,
                    .members = {{"/dev/sda3", kSync}, {"/dev/sdc3", kSync}, {"/dev/sdd3", kSync}}}))
        << "the spare took the failed member's slot";
    // This time no spare can step in, so two of three slots remain active.
    ASSERT_EQ(DRAVRaidRemoveDisk("/dev/md2", "/dev/sdc3", 1), 0);
    EXPECT_EQ(Read("/dev/md2"), (Seen{.status = DRAV_RAID_STATUS_DEGRADED,
                                      .raidDisks = 3,
                                      .activeDisks = 2,
                                      .members = {{"/dev/sda3", kSync}, {"/dev/sdd3", kSync}}}));

    // The first added disk fills the empty slot and the second becomes the spare that the growth
    // by one then uses: 3 + 1 = 4 slots, all active.
    ASSERT_EQ(DRAVRaidAdd("/dev/md2", "/dev/sdc3"), 0);
    ASSERT_EQ(DRAVRaidAdd("/dev/md2", "/dev/sde3"), 0);
    ASSERT_EQ(DRAVRaidDevCountChange("/dev/md2", 1), 0);
    EXPECT_EQ(Read("/dev/md2"), (Seen{.status = DRAV_RAID_STATUS_NORMAL,
                                      .raidDisks = 4,
                                      .activeDisks = 4,
                                      .members = {{"/dev/sda3", kSync},
                                                  {"/dev/sdc3", kSync},
                                                  {"/dev/sdd3", kSync},
                                                  {"/dev/sde3", kSync}}}))
        << "the grow gave the spare a slot";

    char uuid[64];
    // Read while the array still runs, because the assembly after the stop needs it and a stopped
    // array can no longer be asked.
    ASSERT_EQ(DRAVRaidUUIDGet("/dev/md2", uuid, sizeof(uuid)), 1);
    ASSERT_EQ(DRAVRaidStop("/dev/md2"), 0);
    // Starts at -1, so the 0 checked below has to come from the call.
    int rc = -1;
    Read("/dev/md2", &rc);
    EXPECT_EQ(rc, 0) << "a stopped array does not run";
    RAID_LIST *rawList = nullptr;
    // The enumeration returns how many arrays it found, and the only one has been stopped.
    EXPECT_EQ(DRAVRaidInfoEnum(&rawList), 0);
    DRAVRaidListFree(rawList);

    SzList members({"/dev/sda3", "/dev/sdc3", "/dev/sdd3", "/dev/sde3"});
    RAID_ASSEMBLE_SPEC as = {"/dev/md2", uuid, 0, members.p};
    ASSERT_EQ(DRAVRaidAssemble(&as), 0);
    EXPECT_EQ(Read("/dev/md2").activeDisks, 4) << "assembled again by the UUID";

    // The removal zeroes the members' superblocks, not that of a USB copy.
    testsupport::MdadmExamine(
        "sdi3", std::string("Version : 1.2\nArray UUID : ") + uuid + "\nName : host:2\n");
    // Lists sdb3 too, although it left the array earlier: the cleaning goes by this table and the
    // UUID, not by the current members.
    testsupport::WriteFile("/tmp/partitions",
                           "major minor  #blocks  name\n\n"
                           "   8        3    1000 sda3\n"
                           "   8       19    1000 sdb3\n"
                           "   8       35    1000 sdc3\n"
                           "   8       51    1000 sdd3\n"
                           "   8       67    1000 sde3\n"
                           "   8      131    1000 sdi3\n");
    ASSERT_EQ(mount("/tmp/partitions", "/proc/partitions", nullptr, MS_BIND, nullptr), 0)
        << strerror(errno);
    RAID_INFO *raw = nullptr;
    ASSERT_EQ(DRAVRaidInfoGet("/dev/md2", &raw), 1);
    drav::RaidInfoPtr info(raw);
    ASSERT_EQ(DRAVRaidRemove(info.get()), 0);
    Read("/dev/md2", &rc);
    EXPECT_EQ(rc, 0);
    // A result of 0 means that no superblock was found. The former member sdb3 is checked along
    // with the last four.
    for (const char *dev : {"/dev/sda3", "/dev/sdb3", "/dev/sdc3", "/dev/sdd3", "/dev/sde3"}) {
        RAID_SUPERBLOCK sb = {};
        EXPECT_EQ(DRAVRaidSuperblockGet(dev, &sb), 0) << dev;
    }
    RAID_SUPERBLOCK clone = {};
    // The copy has the same UUID but sits on a USB disk, so its record must still be readable and
    // unchanged.
    EXPECT_EQ(DRAVRaidSuperblockGet("/dev/sdi3", &clone), 1);
    EXPECT_STREQ(clone.uuid, uuid);
    EXPECT_EQ(umount("/proc/partitions"), 0);
}

// The two arrays are made in the 0.90 and the 1.2 format, because mdadm prints these differently
// and the parser has to fill the same fields from both.
TEST(RaidAction, SuperblocksOfBothForms) {
    Appliance appliance;
    testsupport::InstallMdadm();
    testsupport::CoverSysBlock();
    const int v090[] = {0, 90};
    SzList mirror({"/dev/sda5", "/dev/sdb5", "/dev/sdc5"});
    // Two slots and one spare for three disks, so sdc5 becomes the spare.
    RAID_CREATE_SPEC old = {"/dev/md3", v090, DRAV_RAID_LEVEL_1, 1, 2, 1, mirror.p, 1};
    ASSERT_EQ(DRAVRaidCreate(&old), 0);
    SzList six({"/dev/sda3", "/dev/sdb3", "/dev/sdc3"});
    // Four slots but three disks, which leaves one slot missing and the array degraded.
    RAID_CREATE_SPEC fresh = {"/dev/md2", nullptr, DRAV_RAID_LEVEL_6, 0, 4, 1, six.p, 1};
    ASSERT_EQ(DRAVRaidCreate(&fresh), 0);
    struct {
        const char *device;
        // The major number is 0 by default, so only the 1.2 row has to name it.
        int major = 0, minor;
        const char *mdPath;
        int level, raidDevices, role;
    } const rows[] = {
        {.device = "/dev/sdb5",
         .minor = 90,
         .mdPath = "/dev/md3",
         .level = DRAV_RAID_LEVEL_1,
         .raidDevices = 2,
         .role = 1},
        {.device = "/dev/sdc5",
         .minor = 90,
         .mdPath = "/dev/md3",
         .level = DRAV_RAID_LEVEL_1,
         .raidDevices = 2,
         .role = 2},  // the spare's number
        {.device = "/dev/sdc3",
         .major = 1,
         .minor = 2,
         .mdPath = "/dev/md2",
         .level = DRAV_RAID_LEVEL_6,
         .raidDevices = 4,
         .role = 2},
    };
    for (const auto &row : rows) {
        RAID_SUPERBLOCK sb = {};
        ASSERT_EQ(DRAVRaidSuperblockGet(row.device, &sb), 1) << row.device;
        EXPECT_EQ(sb.major, row.major) << row.device;
        EXPECT_EQ(sb.minor, row.minor) << row.device;
        EXPECT_STREQ(sb.mdPath, row.mdPath) << row.device;
        EXPECT_EQ(sb.level, row.level) << row.device;
        EXPECT_EQ(sb.raidDevices, row.raidDevices) << row.device;
        EXPECT_EQ(sb.role, row.role) << row.device;
        EXPECT_GT(sb.events, 0) << row.device;
    }
    char uuid[64];
    ASSERT_EQ(DRAVRaidUUIDGet("/dev/md3", uuid, sizeof(uuid)), 1);
    RAID_SUPERBLOCK sb = {};
    ASSERT_EQ(DRAVRaidSuperblockGet("/dev/sda5", &sb), 1);
    // The members of the old array and the running array have to agree on the text, or removal
    // could not match them.
    EXPECT_STREQ(sb.uuid, uuid) << "the old form's UUID without its host note";
    int md = 0;
    // The disk sda is in two arrays, with sda3 in md2 and sda5 in md3; the answer is a single
    // number.
    EXPECT_EQ(DRAVRaidDiskIsUsedByRaid("/dev/sda", &md), 1);
    EXPECT_EQ(md, 2) << "partition 3 first";
    EXPECT_EQ(Read("/dev/md2").status, DRAV_RAID_STATUS_DEGRADED) << "one slot missing";
}

// FastWaits is not used here: the other thread has to make its change inside one wait, so the
// waits are kept longer.
TEST(RaidAction, WaitsSettle) {
    Appliance appliance;
    testsupport::InstallMdadm();
    testsupport::MakeDirs("/.machine-fixture");
    // A member that the kernel lets go of only at the third check.
    testsupport::WriteFile("/.machine-fixture/ms-per-second", "200");
    MdArray a = Array(2, 1, {{"sda3", "in_sync", "0"}, {"sdb3", "in_sync", "1"}});
    testsupport::WriteMdArray(a);
    {
        // The first check finds the member in sync and a wait follows, then the second check does
        // the same. The state changes during the second wait of one second, here 200 milliseconds,
        // and the third check sees it.
        AtWait late(1, 2,
                    [] { testsupport::WriteFile("/sys/block/md2/md/dev-sda3/state", "faulty\n"); });
        ASSERT_EQ(DRAVRaidRemoveDisk("/dev/md2", "/dev/sda3", 1), 0);
    }
    // The inner block has ended, so the helper thread is joined. Exactly two waits show that the
    // library stopped polling as soon as the fault was visible.
    EXPECT_EQ(Waits(1), 2);
    EXPECT_EQ(LastCall(), (Argv{"/sbin/mdadm", "/dev/md2", "-r", "--", "/dev/sda3"}));

    // A RAID 10 whose status catches up at the last of the six extra polls.
    testsupport::WriteFile("/.machine-fixture/ms-per-second", "10");
    MdArray ten = Array(3, 10, {{"sda4", "in_sync", "0"}, {"sdb4", "in_sync", "1"}});
    // Degraded while both members are in sync, the mismatch that makes the library poll further
    // instead of failing at once.
    ten.arrayStatus = 1;
    testsupport::WriteMdArray(ten);
    {
        // The change comes during the sixth wait of 30 seconds, here 300 milliseconds. One poll
        // fewer would miss it and return -1.
        AtWait late(30, 6,
                    [] { testsupport::WriteFile("/.machine-fixture/md/md3/array_status", "0\n"); });
        EXPECT_EQ(DRAVRaidRebuildWait("/dev/md3", DRAV_RAID_STATUS_NORMAL), 0);
    }
    // The waits of the first half lasted one second and are not counted here, so these six belong
    // to the RAID 10 array alone.
    EXPECT_EQ(Waits(30), 6);
}
