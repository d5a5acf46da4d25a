// Finding processes by pid, pid file and name, with the test's own children as
// the processes looked for.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "support/drav_fixture.h"
#include "support/appliance.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/planted.h"
#include "support/processes.h"
#include "support/wait.h"

using testsupport::Appliance;
using testsupport::Exists;
using testsupport::LogCapture;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

void InstallPs() {
    Appliance().StandIn("/bin/ps", testsupport::kSandboxPs);
}

// Children of the test that run until they are killed.
std::vector<std::unique_ptr<testsupport::RunningChild>> StartSleepers(int n, const char *arg) {
    std::vector<std::unique_ptr<testsupport::RunningChild>> sleepers;
    for (int i = 0; i < n; ++i)
        sleepers.push_back(std::make_unique<testsupport::RunningChild>([arg] {
            return testsupport::Exec({"/bin/sleep", arg});
        }));
    // Until each one is sleep, not the forked copy of the test.
    for (const auto &c : sleepers)
        EXPECT_TRUE(testsupport::WaitUntil([pid = c->Pid()] {
            return ReadFile("/proc/" + std::to_string(pid) + "/comm") == "sleep\n";
        }));
    return sleepers;
}

bool ListingFilesLeft() {
    DIR *d = opendir("/tmp");
    bool left = false;
    while (struct dirent *e = readdir(d))
        if (std::string(e->d_name).rfind("tempQLIBCPs", 0) == 0) left = true;
    closedir(d);
    return left;
}

}  // namespace

TEST(ProcByName, FindsTheTestsOwnChildren) {
    InstallPs();
    // Lines of a grep for the name itself are not processes, nor is the heading.
    WriteFile("/tmp/ps.extra",
              "  901 root      1000 S    grep 31.4159\n"
              "  902 root      1000 S    grep '31.4159'\n");
    auto sleepers = StartSleepers(5, "31.4159");
    std::set<pid_t> started;
    for (const auto &c : sleepers) started.insert(c->Pid());

    int pids[8] = {};
    EXPECT_EQ(QLIBCPs("31.4159", pids, 2), 5) << "the count may exceed the room";
    EXPECT_TRUE(started.count(pids[0]) && started.count(pids[1]));
    EXPECT_EQ(pids[2], 0) << "nothing is stored beyond the room";
    EXPECT_EQ(QLIBCPs("31.4159", pids, 8), 5);
    EXPECT_EQ(std::set<pid_t>(pids, pids + 5), started);
    EXPECT_EQ(QLIBCPs("COMMAND", pids, 8), 0);
    EXPECT_EQ(QLIBCProcIsAlive("31.4159"), 1);
    EXPECT_EQ(QLIBCProcIsRunning("31.4159"), 1);
    EXPECT_FALSE(ListingFilesLeft());

    auto calls = Appliance::Calls();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"/bin/ps", "-I", "-www"}));
    EXPECT_EQ(calls[4], (std::vector<std::string>{"/bin/ps", "-I"}));

    for (const auto &c : sleepers) (void)c->Kill();
    EXPECT_EQ(QLIBCPs("31.4159", pids, 8), 0);
    EXPECT_EQ(QLIBCProcIsAlive("31.4159"), 0);
    EXPECT_EQ(QLIBCProcIsRunning("31.4159"), 0);
}

TEST(ProcByName, HostileNamesAreOnlyCompared) {
    InstallPs();
    const char *names[] = {"x'; touch /tmp/pwned; echo '", "$(touch /tmp/pwned)",
                           "`touch /tmp/pwned`", "a b | touch /tmp/pwned",
                           "\"; touch /tmp/pwned #"};
    for (const char *name : names) {
        // A process whose command line holds the name is found by it; it waits
        // on a pipe that the test never writes until it is killed.
        int hold[2];
        ASSERT_EQ(pipe2(hold, O_CLOEXEC), 0);
        testsupport::RunningChild holder([&] {
            dup2(hold[0], 0);
            return testsupport::Exec({"/bin/sh", "-c", "read x; :", name});
        });
        close(hold[0]);
        EXPECT_TRUE(testsupport::WaitUntil(
            [&] { return ReadFile("/proc/" + std::to_string(holder.Pid()) + "/comm") == "sh\n"; }));
        int pids[4] = {};
        EXPECT_EQ(QLIBCPs(name, pids, 4), 1) << name;
        EXPECT_EQ(pids[0], holder.Pid()) << name;
        EXPECT_EQ(QLIBCProcIsRunning(name), 1) << name;
        (void)holder.Kill();
        close(hold[1]);
        EXPECT_EQ(QLIBCProcIsAlive(name), 0) << name;
    }
    EXPECT_FALSE(Exists("/tmp/pwned")) << "a name reached a shell";
}

// A listing line longer than any buffer is one line: a name far along it is
// found, a number where a reader of pieces would have cut it is no pid, and a
// grep's line stays one however far its name stands.
TEST(ProcByName, LongListingLinesAreWhole) {
    const std::string far =
        "  911 root      1000 S    /bin/tool " + std::string(1100, 'a') + " longcmd-far\n";
    std::string cut = "  913 root      1000 S    /bin/tool ";
    cut += std::string(1023 - cut.size(), 'b') + "912 longcmd-cut\n";  // "912" at byte 1024
    const std::string grep =
        "  914 root      1000 S    grep -e " + std::string(1100, 'c') + " longcmd-grep\n";
    testsupport::InstallSandboxPs(far + cut + grep);
    struct Case {
        const char *name;
        std::vector<int> pids;  // QLIBCPs
        int running;            // QLIBCProcIsRunning: no line with "grep"
    } cases[] = {
        {"longcmd-far", {911}, 1},
        {"longcmd-cut", {913}, 1},
        // QLIBCPs passes over only a grep for the name itself ("grep NAME").
        {"longcmd-grep", {914}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int pids[4] = {};
        ASSERT_EQ(QLIBCPs(c.name, pids, 4), static_cast<int>(c.pids.size()));
        EXPECT_EQ(std::vector<int>(pids, pids + c.pids.size()), c.pids);
        EXPECT_EQ(QLIBCProcIsRunning(c.name), c.running);
    }
}

// Without a descriptor for the listing there is no answer: -1 with the read
// code, not "no such process".
TEST(ProcByName, NoDescriptorLeftForTheListing) {
    testsupport::InstallSandboxPs();
    EXPECT_EQ(testsupport::InChild([] {
                  const struct rlimit few = {32, 32};
                  if (setrlimit(RLIMIT_NOFILE, &few) != 0) return 10;
                  while (open("/dev/null", O_RDONLY | O_CLOEXEC) >= 0) {
                  }
                  if (errno != EMFILE) return 11;
                  int pids[2];
                  QLIBCErrSet(0);
                  if (QLIBCPs("core_tests", pids, 2) != -1) return 1;
                  if (QLIBCErrGet() != QLIBC_E_READ) return 2;
                  return QLIBCProcIsRunning("core_tests") == 0 ? 0 : 3;
              }),
              0);
}

TEST(ProcByName, ListingThatCannotBeMadeAndBadArguments) {
    // No ps at all: nothing runs.
    ASSERT_EQ(unlink("/bin/ps"), 0);
    int pids[2];
    EXPECT_EQ(QLIBCPs("sleep", pids, 2), 0);
    EXPECT_EQ(QLIBCProcIsAlive("sleep"), 0);
    EXPECT_EQ(QLIBCProcIsRunning("sleep"), 0);
    EXPECT_FALSE(ListingFilesLeft());

    struct Case {
        const char *name;
        int *pids;
        int room;
        const char *check;
    } cases[] = {
        {nullptr, pids, 2, "((void *)0) != szName"},
        {"x", pids, -1, "0 <= room"},
        {"x", nullptr, 2, "0 == room || NULL != pPids"},
    };
    for (const auto &c : cases) {
        LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCPs(c.name, c.pids, c.room), -1) << c.check;
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM) << c.check;
        ASSERT_EQ(log.Texts().size(), 1u);
        EXPECT_NE(log.Texts()[0].find(std::string("Invaild Argument (") + c.check + ")=[0]"),
                  std::string::npos);
    }
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCProcIsAlive(nullptr), 0);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(QLIBCProcIsRunning(nullptr), 0);
}

TEST(ProcPidFile, OwnPidChildAndStaleFile) {
    ASSERT_EQ(QLIBCProcPidFileWrite("/tmp/self.pid"), 0);
    EXPECT_EQ(ReadFile("/tmp/self.pid"), std::to_string(getpid()) + "\n");
    EXPECT_EQ(QLIBCProcPidFileRead("/tmp/self.pid"), getpid());
    EXPECT_EQ(QLIBCProcIsPidFileAlive("/tmp/self.pid"), 1);

    // A daemon that announces itself, is signalled through its file, and
    // leaves a stale file behind.
    testsupport::RunningChild child([] {
        QLIBCProcPidFileWrite("/tmp/daemon.pid.tmp");
        rename("/tmp/daemon.pid.tmp", "/tmp/daemon.pid");
        pause();
        return 0;
    });
    EXPECT_TRUE(testsupport::WaitUntil([] { return Exists("/tmp/daemon.pid"); }));
    EXPECT_EQ(QLIBCProcPidFileRead("/tmp/daemon.pid"), child.Pid());
    EXPECT_EQ(QLIBCProcIsPidFileAlive("/tmp/daemon.pid"), 1);
    EXPECT_EQ(QLIBCProcSignalByPidFile("/tmp/daemon.pid", SIGTERM), 0);
    EXPECT_EQ(child.Wait(), 128 + SIGTERM);
    EXPECT_EQ(QLIBCProcIsPidFileAlive("/tmp/daemon.pid"), 0);
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCProcSignalByPidFile("/tmp/daemon.pid", 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_SYSCALL);

    EXPECT_EQ(QLIBCProcPidFileWrite("/tmp/no/such/dir.pid"), -1);
}

// A pid file in /tmp, where any account may have put something at its name
// first: root's own file holds the pid, and what was planted led nowhere.
TEST(ProcPidFile, WhatAnAccountPlantedIsReplacedNeverWrittenThrough) {
    const testsupport::Victim victim;
    using testsupport::Plant;
    for (Plant plant : testsupport::kPlants) {
        SCOPED_TRACE(testsupport::NameOf(plant));
        std::filesystem::remove_all("/tmp/planted.pid");
        testsupport::PlantAt(plant, "/tmp/planted.pid", victim.Path());
        ASSERT_EQ(QLIBCProcPidFileWrite("/tmp/planted.pid"), 0);
        victim.ExpectKept();
        EXPECT_EQ(ReadFile("/tmp/planted.pid"), std::to_string(getpid()) + "\n");
        testsupport::ExpectRootsOwnFile("/tmp/planted.pid");
    }
}

TEST(ProcPidFile, FilesThatNameNoProcess) {
    struct Case {
        const char *content;  // nullptr: no file
        int read;
        int signalCode;
    } cases[] = {
        {"abc\n", 0, QLIBC_E_OPEN},        {"", 0, QLIBC_E_OPEN},       {"0\n", 0, QLIBC_E_OPEN},
        {"-5\n", 0, QLIBC_E_OPEN},  // never a signal to a process group
        {"4294967295\n", 0, QLIBC_E_OPEN}, {nullptr, -1, QLIBC_E_OPEN},
    };
    for (const auto &c : cases) {
        (void)unlink("/tmp/x.pid");
        if (c.content) WriteFile("/tmp/x.pid", c.content);
        const char *what = c.content ? c.content : "no file";
        EXPECT_EQ(QLIBCProcPidFileRead("/tmp/x.pid"), c.read) << what;
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCProcSignalByPidFile("/tmp/x.pid", SIGTERM), -1) << what;
        EXPECT_EQ(QLIBCErrGet(), c.signalCode) << what;
        EXPECT_EQ(QLIBCProcIsPidFileAlive("/tmp/x.pid"), 0) << what;
    }
    WriteFile("/tmp/x.pid", std::to_string(getpid()) + "\n");
    QLIBCErrSet(0);
    EXPECT_EQ(QLIBCProcSignalByPidFile("/tmp/x.pid", -1), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(QLIBCProcSignalByPidFile(nullptr, 0), -1);
    EXPECT_EQ(QLIBCProcPidFileRead(nullptr), -1);
    EXPECT_EQ(QLIBCProcPidFileWrite(nullptr), -1);
    EXPECT_EQ(QLIBCProcIsPidFileAlive(nullptr), 0);
}

namespace {

// What stands at "/tmp/x.pid" for a case: nothing, a file of the content, a
// link to the daemon's pid file or a directory.
enum Plant { kNothing, kContent, kLink, kDirectory };
void PlantPidFile(Plant plant, const std::string &content) {
    (void)unlink("/tmp/x.pid");
    (void)rmdir("/tmp/x.pid");
    if (plant == kContent) WriteFile("/tmp/x.pid", content);
    if (plant == kLink) testsupport::PlantLink("/tmp/daemon.pid", "/tmp/x.pid");
    if (plant == kDirectory) {
        ASSERT_EQ(mkdir("/tmp/x.pid", 0755), 0);
    }
}

}  // namespace

// Only a regular file holding one decimal pid above 1 names a process: a
// daemon stand-in named in every other way notes no signal, and pid 1 (the
// sandbox's init) and the test's own group are only asked with signal 0, whose
// success would show that a kill went out.
TEST(ProcPidFile, OnlyADecimalPidAboveOneInARegularFileIsSignalled) {
    testsupport::SignalRecorder daemon("/tmp/daemon.pid", "/tmp/daemon.signals", {SIGUSR1});
    const std::string pid = std::to_string(daemon.Pid());
    const std::string group = std::to_string(getpgrp());
    struct Case {
        const char *what;
        Plant plant;
        std::string content = {};
        int sig = 0;
        int read = 0;  // QLIBCProcPidFileRead
    } cases[] = {
        {.what = "init", .plant = kContent, .content = "1\n"},
        {.what = "zero", .plant = kContent, .content = "0\n"},
        {.what = "a group", .plant = kContent, .content = "-" + group + "\n"},
        {.what = "a negative pid", .plant = kContent, .content = "-5\n"},
        {.what = "text after the pid", .plant = kContent, .content = pid + "abc\n", .sig = SIGUSR1},
        {.what = "a blank before the pid",
         .plant = kContent,
         .content = " " + pid + "\n",
         .sig = SIGUSR1},
        {.what = "a second number", .plant = kContent, .content = pid + "\n1\n", .sig = SIGUSR1},
        {.what = "empty", .plant = kContent, .sig = SIGUSR1},
        // The whole file is judged, not its first bytes.
        {.what = "text after 30 blanks",
         .plant = kContent,
         .content = pid + std::string(30, ' ') + "x",
         .sig = SIGUSR1},
        {.what = "a NUL after the pid",
         .plant = kContent,
         .content = pid + std::string("\0x", 2),
         .sig = SIGUSR1},
        {.what = "a lone NUL after the pid",
         .plant = kContent,
         .content = pid + std::string(1, '\0') + "\n",
         .sig = SIGUSR1},
        {.what = "longer than a pid file",
         .plant = kContent,
         .content = std::string(70, '0') + pid + "\n",
         .sig = SIGUSR1},
        {.what = "the pid and 70 newlines",
         .plant = kContent,
         .content = pid + std::string(70, '\n'),
         .sig = SIGUSR1},
        {.what = "a link to the daemon's pid file", .plant = kLink, .sig = SIGUSR1, .read = -1},
        {.what = "a directory", .plant = kDirectory, .sig = SIGUSR1},
    };
    for (const auto &c : cases) {
        PlantPidFile(c.plant, c.content);
        EXPECT_EQ(QLIBCProcPidFileRead("/tmp/x.pid"), c.read) << c.what;
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCProcSignalByPidFile("/tmp/x.pid", c.sig), -1) << c.what;
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN) << c.what;
        EXPECT_EQ(QLIBCProcIsPidFileAlive("/tmp/x.pid"), 0) << c.what;
    }
    (void)rmdir("/tmp/x.pid");
    EXPECT_EQ(kill(1, 0), 0);  // init is still there
    // The daemon's own file, with the newline a writer leaves or blanks after it,
    // and its pid in leading zeros past the 31st byte.
    for (const std::string &content :
         {pid + "\n", pid + " \t\r\n", std::string(40, '0') + pid + "\n", pid}) {
        WriteFile("/tmp/x.pid", content);
        EXPECT_EQ(QLIBCProcPidFileRead("/tmp/x.pid"), daemon.Pid()) << content;
        EXPECT_EQ(QLIBCProcIsPidFileAlive("/tmp/x.pid"), 1) << content;
    }
    EXPECT_EQ(QLIBCProcSignalByPidFile("/tmp/daemon.pid", SIGUSR1), 0);
    EXPECT_EQ(daemon.Signals(), std::vector<int>{SIGUSR1});
}

// The library's signaller tells "no daemon file" (1, the daemon is not
// running) from a file that names no process (-1), and signals only the pid.
TEST(ProcPidFile, SignalPidFileTellsAMissingFileFromABadOne) {
    testsupport::SignalRecorder daemon("/tmp/daemon.pid", "/tmp/daemon.signals", {SIGHUP});
    const struct Case {
        const char *what;
        Plant plant;
        const char *content;
        int want;
    } cases[] = {
        {"no file", kNothing, "", 1},
        {"a directory", kDirectory, "", 1},
        {"a link to the daemon's pid file", kLink, "", -1},
        {"no pid", kContent, "abc\n", -1},
        {"init", kContent, "1\n", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PlantPidFile(c.plant, c.content);
        EXPECT_EQ(qlibc::proc::HupPidFile("/tmp/x.pid"), c.want);
    }
    (void)rmdir("/tmp/x.pid");
    EXPECT_EQ(qlibc::proc::HupPidFile("/tmp/daemon.pid"), 0);
    EXPECT_EQ(daemon.Signals(), std::vector<int>{SIGHUP});
}

TEST(ProcByPid, IsPidAlive) {
    EXPECT_EQ(QLIBCProcIsPidAlive(getpid()), 1);
    testsupport::RunningChild ended([] { return 0; });
    const pid_t gone = ended.Pid();
    EXPECT_EQ(ended.Wait(), 0);
    EXPECT_EQ(QLIBCProcIsPidAlive(gone), 0);
    // 0 and -1 would name process groups: no process.
    EXPECT_EQ(QLIBCProcIsPidAlive(0), 0);
    EXPECT_EQ(QLIBCProcIsPidAlive(-1), 0);

    // Asked by an unprivileged process, a root process is still there (EPERM).
    EXPECT_EQ(testsupport::InChild([] {
                  if (setgid(65534) != 0 || setuid(65534) != 0) return 3;
                  if (kill(1, 0) == 0 || errno != EPERM) return 2;
                  return QLIBCProcIsPidAlive(1) == 1 ? 0 : 1;
              }),
              0);
}

TEST(ProcModule, IsLoad) {
    // The test's own /sys/module, in its own sandbox.
    testsupport::CoverWithTmpfs("/sys/module");
    testsupport::MakeDirs("/sys/module/loop");
    WriteFile("/sys/module/notdir", "");
    const std::string tooLong(300, 'm');
    struct Case {
        const char *name;
        int result;
        int code;  // the recorded code; 0: nothing recorded
    } cases[] = {
        {"loop", 1, 0},
        {"absent", 0, 0},
        {"notdir", -1, QLIBC_E_NOTDIR},
        {tooLong.c_str(), -1, QLIBC_E_FSTAT},
        {nullptr, -1, QLIBC_E_PARAM},
        {"", -1, QLIBC_E_PARAM},
        {"../module/loop", -1, QLIBC_E_PARAM},
        {"..", -1, QLIBC_E_PARAM},
    };
    for (const auto &c : cases) {
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCProcModuleIsLoad(c.name), c.result) << (c.name ? c.name : "NULL");
        EXPECT_EQ(QLIBCErrGet(), c.code) << (c.name ? c.name : "NULL");
    }
    umount("/sys/module");
}

namespace {

char StateOf(pid_t pid) {
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
}

// A child with a name of its own and distinct real and effective ids; the
// constructor returns once it has its ids and sleeps in pause().
struct NamedChild : testsupport::RunningChild {
    NamedChild()
        : RunningChild([] {
              prctl(PR_SET_NAME, "my prog", 0, 0, 0);
              if (setresgid(100, 200, 300) != 0 || setresuid(1000, 2000, 3000) != 0) return 1;
              for (;;) pause();
          }) {
        const std::string status = "/proc/" + std::to_string(Pid()) + "/status";
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            return ReadFile(status).find("Uid:\t1000\t2000") != std::string::npos &&
                   StateOf(Pid()) == 'S';
        }));
    }
};

}  // namespace

TEST(ProcByPid, ReadsTheStatusOfOwnChildren) {
    NamedChild named;
    const pid_t child = named.Pid();
    QLIBPROCINFO *info = nullptr;
    ASSERT_EQ(QLIBCProcGetByPid(child, &info), 0);
    EXPECT_EQ(info->pid, child);
    EXPECT_EQ(info->ppid, getpid());
    EXPECT_STREQ(info->name, "my prog");
    EXPECT_EQ(info->state, 'S');
    EXPECT_EQ(info->uid, 1000);
    EXPECT_EQ(info->euid, 2000);
    EXPECT_EQ(info->gid, 100);
    EXPECT_EQ(info->egid, 200);
    QLIBCProcInfoFree(info);
    (void)named.Kill();

    testsupport::RunningChild ended([] { return 0; });
    const pid_t zombie = ended.Pid();
    EXPECT_TRUE(testsupport::WaitUntil([zombie] { return StateOf(zombie) == 'Z'; }));
    ASSERT_EQ(QLIBCProcGetByPid(zombie, &info), 0);
    EXPECT_EQ(info->state, 'Z');
    QLIBCProcInfoFree(info);
    EXPECT_EQ(ended.Wait(), 0);

    // Gone: the reader's code.
    QLIBCErrSet(0);
    info = nullptr;
    EXPECT_EQ(QLIBCProcGetByPid(zombie, &info), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_OPEN);
    EXPECT_EQ(info, nullptr);
    EXPECT_EQ(QLIBCProcGetByPid(0, &info), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    EXPECT_EQ(QLIBCProcGetByPid(getpid(), nullptr), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM);
    QLIBCProcInfoFree(nullptr);
}

TEST(ProcByPid, StatusFilesThatDoNotParse) {
    NamedChild named;
    const pid_t child = named.Pid();
    std::string dir = "/proc/" + std::to_string(child);
    const std::string good = ReadFile(dir + "/status");
    auto without = [&](const std::string &label) {
        size_t at = good.find(label + ":\t");
        return good.substr(0, at) + good.substr(good.find('\n', at) + 1);
    };
    auto replaced = [&](const std::string &label, const std::string &line) {
        size_t at = good.find(label + ":\t");
        return good.substr(0, at) + line + good.substr(good.find('\n', at));
    };
    struct Case {
        std::string status;
        const char *log;  // nullptr: nothing logged
    } cases[] = {
        {without("PPid"), nullptr},
        {without("Name"), nullptr},
        {replaced("Uid", "Uid:\tabc"),
         "proc_get_by_pid\\.cpp:[0-9]+ Fail to parse Uid from Uid:\tabc\\[0x.*\\]"},
        {replaced("PPid", "PPid:\t"),
         "proc_get_by_pid\\.cpp:[0-9]+ Fail to parse PPid from PPid:\t\\[0x.*\\]"},
        {replaced("Gid", "Gid:\t5"),
         "proc_get_by_pid\\.cpp:[0-9]+ Fail to parse Gid from Gid:\t5\\[0x.*\\]"},
    };
    // The kernel's file cannot be changed: a directory of the test's own is put
    // over the child's entry for the time of each case.
    for (const auto &c : cases) {
        WriteFile("/tmp/fakeproc/status", c.status);
        ASSERT_EQ(mount("/tmp/fakeproc", dir.c_str(), nullptr, MS_BIND, nullptr), 0)
            << strerror(errno);
        LogCapture log;
        QLIBCErrSet(0);
        QLIBPROCINFO *info = nullptr;
        EXPECT_EQ(QLIBCProcGetByPid(child, &info), -1) << c.status;
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_SYSCALL);
        if (c.log)
            EXPECT_TRUE(log.Has(c.log)) << (log.Texts().empty() ? "" : log.Texts()[0]);
        else
            EXPECT_TRUE(log.Texts().empty());
        ASSERT_EQ(umount(dir.c_str()), 0);
    }
}
