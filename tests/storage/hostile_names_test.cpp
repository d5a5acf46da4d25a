// Names that callers pass on stay names: no program gets one as an option, no
// device path built from one leaves "/dev", no pattern built from one matches
// another disk's files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "drav_disk.h"
#include "drav_disk_dd.h"
#include "drav_lvm.h"
#include "drav_storage.h"
#include "support/appliance.h"
#include "support/files.h"

namespace {

using Argv = std::vector<std::string>;

constexpr char kArgvLog[] = "/tmp/argv.log";

// Each stand-in records its whole argument vector, NUL-separated, so that a
// name with a newline stays one argument; a call ends with "\1".
void InstallTools(testsupport::Appliance &appliance) {
    for (const char *tool :
         {"/sbin/vgs", "/sbin/pvs", "/sbin/lvs", "/sbin/lvm", "/sbin/vgchange", "/sbin/vgextend",
          "/sbin/vgremove", "/sbin/lvextend", "/sbin/lvremove", "/sbin/pvcreate", "/sbin/pvremove",
          "/sbin/dmsetup", "/sbin/sfdisk", "/bin/rm", "/bin/umount", "/bin/ps"})
        appliance.StandIn(tool, std::string("for a in \"$0\" \"$@\"; do printf '%s\\0' \"$a\"; "
                                            "done >> ") +
                                    kArgvLog + "; printf '\\1\\0' >> " + kArgvLog + "; exit 0");
}

// Reads the log back into one vector per program run. The bytes "/bin/ps\0-e\0\1\0" give one call
// {"/bin/ps", "-e"}; without a log file the result is empty, which is what a refused name has to
// leave.
std::vector<Argv> Calls() {
    std::vector<Argv> calls;
    std::string log = testsupport::Exists(kArgvLog) ? testsupport::ReadFile(kArgvLog) : "";
    Argv call;
    for (size_t at = 0; at < log.size();) {
        size_t end = log.find('\0', at);
        std::string arg = log.substr(at, end - at);
        at = end + 1;
        if (arg == "\1") {
            calls.push_back(call);
            call.clear();
        } else {
            call.push_back(arg);
        }
    }
    return calls;
}

// Whether the program could take text holding the name as an option: an
// argument before the end of its options that holds the name and does not
// begin with "/dev/".
bool NameAsOption(const Argv &call, const std::string &name) {
    // Element 0 is the program's own path, so the scan starts at 1. It stops at "--" because what
    // follows is an operand for the tool, whatever it begins with.
    for (size_t i = 1; i < call.size() && call[i] != "--"; ++i)
        if (call[i].find(name) != std::string::npos && call[i].rfind("/dev/", 0) != 0) return true;
    return false;
}

// Names that a function refuses with 0x0D00 before any program or file sees them.
bool HasSlash(const std::string &name) {
    return name.find('/') != std::string::npos;
}
bool NotOneDevEntry(const std::string &name) {
    return HasSlash(name) || name.find('\n') != std::string::npos;
}
// A disk the partitioning tool takes must be a path below "/dev" itself.
bool NotBelowDev(const std::string &name) {
    // None of the names in StayNames begins with "/dev/", so the rows with this rule expect a
    // refusal for every one of them.
    return name.rfind("/dev/", 0) != 0 || name.find("/../") != std::string::npos ||
           name.find('\n') != std::string::npos;
}

}  // namespace

TEST(HostileNames, StayNames) {
    testsupport::Appliance appliance;
    appliance.Defaults({{"supportraid", "yes"}});
    InstallTools(appliance);
    const std::vector<std::string> names = {"--version",
                                            "-rf",
                                            "../../etc/passwd",
                                            "x/../../y",
                                            "*",
                                            "sda\n--version",
                                            std::string(10000, 'a')};
    // The rows share these buffers by reference; what the calls leave in them is not looked at.
    unsigned char sector[512];
    char buf[256];
    struct Row {
        const char *what;
        std::function<int(const char *)> call;
        bool (*refused)(const std::string &);  // nullptr: a name goes on as an operand
    };
    // DRAVLvmLvExpand has two rows because the name can be its group or its volume, and only as
    // the volume is it refused for a slash.
    const std::vector<Row> rows = {
        {"read one sector", [&](const char *n) { return DRAVReadOneSectorFromDev(n, 0, sector); },
         NotOneDevEntry},
        {"partition name",
         [&](const char *n) { return DRAVDiskDevicePartitionNameGet(n, 1, buf, sizeof(buf)); },
         NotOneDevEntry},
        {"partition path",
         [&](const char *n) { return DRAVDiskDevicePartitionPathGet(n, 1, buf, sizeof(buf)); },
         NotOneDevEntry},
        {"sfdisk", [](const char *n) { return static_cast<int>(RCPartitionConfigs(1, n, 0, 0)); },
         NotOneDevEntry},
        {"partition table", [](const char *n) { return DRAVPartitionTableAdd(n); }, NotBelowDev},
        {"partition clean",
         [](const char *n) { return DRAVPartitionClean(n, PARTITION_CLEAN_ALL); }, NotBelowDev},
        {"partition exec",
         [](const char *n) {
             PARTITION_SPEC wanted = {3, 0x83, 0, 0};
             return DRAVPartitionExec(PARTITION_EXEC_CREATE, n, &wanted);
         },
         NotBelowDev},
        {"partition create",
         [](const char *n) {
             int version = 7;
             return DRAVPartitionCreate(n, PARTITION_CREATE_DATA, &version);
         },
         NotBelowDev},
        {"logical partition",
         [](const char *n) {
             int version = 7;
             return DRAVPartitionLogicalCreate(n, &version, 6, 0, 0xfd);
         },
         NotBelowDev},
        {"module", [](const char *n) { return QLIBCProcModuleIsLoad(n); }, HasSlash},
        {"running", [](const char *n) { return QLIBCProcIsRunning(n); }, nullptr},
        {"activate", [](const char *n) { return DRAVLvmVgActivate(n); }, nullptr},
        {"deactivate", [](const char *n) { return DRAVLvmVgDeactivate(n); }, nullptr},
        {"expand group", [](const char *n) { return DRAVLvmVgExpand(n, n); }, nullptr},
        {"expand volume", [](const char *n) { return DRAVLvmLvExpand(n, "volume_1", 0); }, nullptr},
        {"expand volume named", [](const char *n) { return DRAVLvmLvExpand("/dev/vg1", n, 1); },
         HasSlash},
        {"remove volume", [](const char *n) { return DRAVLvmLvRemove("/dev/vg1", n); }, HasSlash},
        {"remove group", [](const char *n) { return DRAVLvmVgRemove(n); }, HasSlash},
        {"create pv", [](const char *n) { return DRAVLvmPvCreate(n); }, nullptr},
        {"remove pv", [](const char *n) { return DRAVLvmPvRemove(n); }, nullptr},
        {"volume uuid", [&](const char *n) { return DRAVLvmLvUUIDGet(n, buf, sizeof(buf)); },
         nullptr},
        {"group volumes",
         [](const char *n) {
             // The list starts as null and is freed whatever the result, so the free also runs
             // when the call has filled in nothing.
             LVM_LV_INFO *list = nullptr;
             int r = DRAVLvmVgSbEnumLv(n, &list);
             DRAVLvmLvInfoListFree(list);
             return r;
         },
         nullptr},
        {"group pvs",
         [](const char *n) {
             QLIBSZLIST *list = nullptr;
             int r = DRAVLvmVgSbEnumPv(n, &list);
             QLIBCSzListFree(list);
             return r;
         },
         nullptr},
        {"remove devices",
         [](const char *n) {
             // DRAVLvmRemoveDev returns nothing, so the row supplies 0; with no refusal rule, only
             // the recorded arguments count.
             DRAVLvmRemoveDev(n);
             return 0;
         },
         nullptr},
    };
    for (const Row &row : rows) {
        for (const std::string &name : names) {
            unlink(kArgvLog);
            // An error left by the row before would otherwise pass for this call's own
            // QLIBC_E_PARAM.
            QLIBCErrSet(0);
            int r = row.call(name.c_str());
            // Twenty characters keep the 10000-letter name from flooding a failure message.
            std::string shown = std::string(row.what) + " [" + name.substr(0, 20) + "]";
            if (row.refused != nullptr && row.refused(name)) {
                EXPECT_EQ(r, -1) << shown;
                EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM) << shown;
                EXPECT_TRUE(Calls().empty()) << shown;
            }
            for (const Argv &call : Calls()) EXPECT_FALSE(NameAsOption(call, name)) << shown;
        }
    }
    // The names did reach the tools, as operands.
    unlink(kArgvLog);
    // The loop would also pass if no program ever ran, so this call proves that a name gets
    // through and that the log records it.
    ASSERT_EQ(DRAVLvmVgActivate("--version"), 0);
    EXPECT_EQ(Calls(), (std::vector<Argv>{{"/sbin/vgchange", "-ay", "--", "--version"}}));
}

TEST(HostileNames, ADiskPatternMatchesThatDiskAlone) {
    testsupport::Appliance appliance;
    // A live run on sda and a finished one on sdb; neither belongs to a disk named "*".
    std::string live = "/tmp/dravdd.sda." + std::to_string(getpid());
    testsupport::WriteFile(live, "1048576/2097152");
    testsupport::WriteFile("/tmp/dravdd.sdb.999999", "1/2");
    // Neither progress file can yield 7, so a 7 afterwards shows that done was not written.
    uint64_t done = 7, total = 7;
    // As shell patterns "*" and "sd?" would match both files and "[s]da" the one for sda. The last
    // name is a backslash and a star, so a backslash in a name has to stay literal too.
    for (const char *name : {"*", "sd?", "[s]da", "\\*"}) {
        EXPECT_EQ(DRAVDiskDDStatusGet(name, &done, &total), 0) << name;
        EXPECT_EQ(done, 7u) << name;
    }
    EXPECT_TRUE(testsupport::Exists(live));
    EXPECT_TRUE(testsupport::Exists("/tmp/dravdd.sdb.999999"));
    // The plain name still finds its run: 1048576 and 2097152 come back as 1 and 2, each divided
    // by 1048576.
    ASSERT_EQ(DRAVDiskDDStatusGet("sda", &done, &total), 0);
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(total, 2u);
}
