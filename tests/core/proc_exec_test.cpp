// Running programs: real children, their exit statuses, what they receive,
// the time limit, and the caller's SIGCHLD action and other children.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/cxx/log.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/log_capture.h"
#include "support/processes.h"
#include "support/wait.h"

using testsupport::Exists;
using testsupport::LogCapture;
using testsupport::WriteFile;

namespace {

// The probe process writes this path and the test reads it back, so each probe run has to be read
// before the next one starts and truncates the file.
constexpr const char *kProbeOut = "/tmp/probe.out";

// Only bytes ended by a NUL form a part, so a tail without one is dropped. Empty parts are kept:
// "a\0\0b\0" gives "a", "" and "b", which lets an empty argument be compared like the others.
std::vector<std::string> SplitNul(const std::string &s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\0') {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    return parts;
}

// Reads in chunks until read() returns 0 or fails, because files under /proc do not report a
// usable size. A file that cannot be opened gives an empty string, and embedded NULs are kept
// because append() is given the length.
std::string ReadAll(const char *path) {
    std::string data;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return data;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof(buf))) > 0;) data.append(buf, n);
    close(fd);
    return data;
}

// Started as "<this program> --probe ...", the test program stands in for a
// program that the library runs: it writes what it received to kProbeOut as
// NUL-ended "key=value" records and exits at once, before any test runs.
const bool g_isProbe = [] {
    // An initialiser of a global receives no argv, so the arguments come from the kernel's
    // NUL-separated copy. Element 0 is the program's name, which puts the mark at element 1.
    std::vector<std::string> argv = SplitNul(ReadAll("/proc/self/cmdline"));
    if (argv.size() < 2 || argv[1] != "--probe") return false;
    std::string out;
    auto add = [&](const std::string &key, const std::string &value) {
        out += key + "=" + value;
        out.push_back('\0');
    };
    for (const auto &a : argv) add("arg", a);
    for (char **e = environ; *e != nullptr; ++e) add("env", *e);
    char cwd[4096] = "";
    if (getcwd(cwd, sizeof(cwd)) == nullptr) cwd[0] = '\0';
    add("cwd", cwd);
    // Only a session leader has a session id equal to its pid, and exec keeps both, so "own" means
    // that a new session was made for this process before the program started.
    add("session", getsid(0) == getpid() ? "own" : "caller's");
    // The descriptor that opendir() itself uses is left out, since it would otherwise be listed as
    // inherited. The report file is opened only after this listing for the same reason.
    if (DIR *d = opendir("/proc/self/fd")) {
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.' && atoi(e->d_name) != dirfd(d)) add("fd", e->d_name);
        closedir(d);
    }
    for (int i = 0; i <= 2; ++i) {
        // readlink() writes no terminator, so the string is built from the returned length. A
        // descriptor that is not open makes it fail and is reported as "closed".
        char target[256] = "";
        std::string link = "/proc/self/fd/" + std::to_string(i);
        ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
        add("stdio", n > 0 ? std::string(target, n) : "closed");
    }
    int fd = open(kProbeOut, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    (void)!write(fd, out.data(), out.size());
    // _exit() ends the process during static initialisation, so main() and the destructors of
    // globals are not reached.
    _exit(0);
}();

// Each record is split at its first '=', so "env=PATH=/bin" becomes key "env" with value
// "PATH=/bin". The file is removed after reading; otherwise a probe that never started could be
// judged by the report of an earlier one.
std::multimap<std::string, std::string> ReadProbe() {
    std::multimap<std::string, std::string> report;
    for (const auto &rec : SplitNul(ReadAll(kProbeOut))) {
        size_t eq = rec.find('=');
        report.emplace(rec.substr(0, eq), rec.substr(eq + 1));
    }
    (void)unlink(kProbeOut);
    return report;
}

// A multimap keeps equal keys in the order they were inserted, so arguments come back in their
// original order. A key that was not reported gives an empty vector.
std::vector<std::string> Values(const std::multimap<std::string, std::string> &report,
                                const std::string &key) {
    std::vector<std::string> v;
    auto [first, last] = report.equal_range(key);
    for (auto it = first; it != last; ++it) v.push_back(it->second);
    return v;
}

// The link gives an absolute path, which still works in a child whose working directory was
// changed to "/". Returns an empty string if the link cannot be read.
std::string Self() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, n) : "";
}

// A child of the test itself that ends after the given time with status 7.
std::function<int()> OtherChild(int ms) {
    return [ms] {
        usleep(ms * 1000);
        return 7;
    };
}

// A shell script at /tmp/NAME (run as a file, its lines its own): the path.
std::string Script(const std::string &name, const std::string &body) {
    WriteFile("/tmp/" + name, "#!/bin/sh\n" + body + "\n", 0755);
    return "/tmp/" + name;
}

// RunningChild::Wait can report 7 only if the status is still there to collect. A helper that
// waited for any child, and not just its own, would have taken it.
void ExpectCollectsOtherChild(testsupport::RunningChild &other) {
    EXPECT_EQ(other.Wait(), 7) << "the helper reaped the caller's other child";
}

// The three runs that wait, as one signature: program and arguments.
using Runner = std::function<int(const std::string &, const std::vector<std::string> &)>;

// Unfilled slots stay null and end the list early. Arguments past the fourth are dropped without
// notice, so callers must pass at most four.
int RunExec(const std::string &prog, const std::vector<std::string> &args) {
    const char *a[4] = {};
    for (size_t i = 0; i < args.size() && i < 4; ++i) a[i] = args[i].c_str();
    return QLIBCExec(prog.c_str(), a[0], a[1], a[2], a[3]);
}

// The vector holds pointers into prog and args, which both outlive the call. The program's path
// becomes element 0, the null pointer ends the list, and the final 1 asks the library to wait for
// the exit status.
int RunExecv(const std::string &prog, const std::vector<std::string> &args) {
    std::vector<char *> argv{const_cast<char *>(prog.c_str())};
    for (const auto &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return QLIBCExecv(prog.c_str(), argv.data(), 1);
}

// The last nullptr ends the variadic list when all four slots are filled; with fewer arguments an
// empty slot ends it sooner. The limit of 5 seconds is far longer than these programs need.
int RunTimed(const std::string &prog, const std::vector<std::string> &args) {
    const char *a[4] = {};
    for (size_t i = 0; i < args.size() && i < 4; ++i) a[i] = args[i].c_str();
    return QLIBCExecTimedWithEnv(5, prog.c_str(), a[0], a[1], a[2], a[3], nullptr);
}

const std::vector<std::pair<const char *, Runner>> kRunners = {
    {"QLIBCExec", RunExec}, {"QLIBCExecv", RunExecv}, {"QLIBCExecTimedWithEnv", RunTimed}};

}  // namespace

// Crosses each program in the table with each of the three runners. A death by signal and a
// program that cannot start both give -1, so startFails tells the two apart where the recorded
// code differs.
TEST(Exec, ExitStatusesOfRealPrograms) {
    WriteFile("/tmp/not-executable", "#!/bin/sh\nexit 0\n", 0644);
    struct Case {
        const char *what;
        std::string prog;
        std::vector<std::string> args = {};
        int result = 0;
        bool startFails = false;  // the program cannot be run at all
    } cases[] = {
        {.what = "exit 0", .prog = "/bin/true"},
        {.what = "exit 1", .prog = "/bin/false", .result = 1},
        {.what = "exit 3", .prog = Script("exit3", "exit 3"), .result = 3},
        {.what = "exit 255", .prog = Script("exit255", "exit 255"), .result = 255},
        {.what = "killed by a signal", .prog = Script("killed", "kill -9 $$"), .result = -1},
        {.what = "not executable", .prog = "/tmp/not-executable", .result = -1, .startFails = true},
        {.what = "missing", .prog = "/no/such/program", .result = -1, .startFails = true},
        {.what = "a directory", .prog = "/tmp", .result = -1, .startFails = true},
    };
    for (const auto &[runnerName, run] : kRunners) {
        for (const auto &c : cases) {
            QLIBCErrSet(0);
            EXPECT_EQ(run(c.prog, c.args), c.result) << runnerName << ": " << c.what;
            // QLIBCExecv records a code only for a program that cannot be run.
            bool recorded =
                c.result == -1 && (runnerName != std::string("QLIBCExecv") || c.startFails);
            // For the script that kills itself, QLIBCExec must leave QLIBC_E_CHILD, while
            // QLIBCExecv returns -1 but leaves the cleared 0, because that program did start.
            EXPECT_EQ(QLIBCErrGet(), recorded ? QLIBC_E_CHILD : 0) << runnerName << ": " << c.what;
        }
        int status;
        // With WNOHANG, -1 means there is no child at all. A 0 would mean one is still running,
        // and a pid that an ended one had not been collected.
        EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << runnerName << " left a child behind";
    }
}

TEST(Exec, ArgumentsReachTheProgramByteForByte) {
    const std::vector<std::string> hostile = {"two words",
                                              "it's \"quoted\"",
                                              "a;b; touch /tmp/pwned",
                                              "$(touch /tmp/pwned)",
                                              "`touch /tmp/pwned`",
                                              "*",
                                              "",
                                              "back\\slash | > /tmp/pwned",
                                              "\t\nnew line"};
    const std::string self = Self();

    // QLIBCExec takes four arguments: the probe's mark and three more at a time.
    for (size_t i = 0; i < hostile.size(); i += 3) {
        // The nine strings go in three batches, i = 0, 3 and 6, each making four arguments
        // together with the mark.
        std::vector<std::string> args = {"--probe"};
        for (size_t j = i; j < i + 3 && j < hostile.size(); ++j) args.push_back(hostile[j]);
        ASSERT_EQ(RunExec(self, args), 0);
        // The path is put in front only after the run: RunExec does not pass it, yet the probe
        // must see it as its element 0.
        args.insert(args.begin(), self);
        EXPECT_EQ(Values(ReadProbe(), "arg"), args);
    }
    // The first NULL ends the list.
    ASSERT_EQ(QLIBCExec(self.c_str(), "--probe", nullptr, "ignored", nullptr), 0);
    EXPECT_EQ(Values(ReadProbe(), "arg"), (std::vector<std::string>{self, "--probe"}));

    // QLIBCExecv: element 0 is the program's own name.
    std::vector<std::string> all = {"own-name", "--probe"};
    all.insert(all.end(), hostile.begin(), hostile.end());
    std::vector<char *> argv;
    // These pointers refer to the strings inside `all`, so the vector must not change until the
    // call has returned.
    for (auto &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(QLIBCExecv(self.c_str(), argv.data(), 1), 0);
    // The probe sees "own-name" although the file run is self, so the caller's element 0 is passed
    // on and not replaced by the path.
    EXPECT_EQ(Values(ReadProbe(), "arg"), all);

    // The timed run passes the first 30 arguments and drops the rest.
    std::vector<std::string> many = {"--probe"};
    // The number at the end makes each argument distinct, so a lost or swapped one shows. For i =
    // 6 the hostile string is empty and the argument is just "6".
    for (int i = 1; i <= 30; ++i) many.push_back(hostile[i % hostile.size()] + std::to_string(i));
    const char *p[31];
    for (int i = 0; i < 31; ++i) p[i] = many[i].c_str();
    ASSERT_EQ(QLIBCExecTimedWithEnv(5, self.c_str(), p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7],
                                    p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15], p[16],
                                    p[17], p[18], p[19], p[20], p[21], p[22], p[23], p[24], p[25],
                                    p[26], p[27], p[28], p[29], p[30], nullptr),
              0);
    std::vector<std::string> want = {self};
    // `many` holds the mark and 30 numbered strings, 31 in all. The first 30 end with the string
    // numbered 29, and the one numbered 30 must not arrive.
    want.insert(want.end(), many.begin(), many.begin() + 30);
    EXPECT_EQ(Values(ReadProbe(), "arg"), want);

    EXPECT_FALSE(Exists("/tmp/pwned")) << "a shell interpreted an argument";
}

TEST(Exec, WhatTheChildInheritsAndWhatNot) {
    ASSERT_EQ(setenv("PATH", "/usr/bin:/bin", 1), 0);
    ASSERT_EQ(setenv("CALLER_ONLY", "secret", 1), 0);
    ASSERT_EQ(chdir("/tmp"), 0);
    // A descriptor of the caller left open across exec must not reach the child.
    int leaked = open("/dev/zero", O_RDONLY);
    // A number above 2 shows that the standard streams were already open, so this descriptor is an
    // extra one. It was opened without O_CLOEXEC, so a plain exec would hand it on.
    ASSERT_GT(leaked, 2);
    const std::string self = Self();
    struct Case {
        const char *what;
        std::function<int()> run;
        std::vector<std::string> env = {};  // empty: the caller's environment
        const char *cwd;
        const char *session;
    } cases[] = {
        {.what = "QLIBCExec",
         .run = [&] { return QLIBCExec(self.c_str(), "--probe", nullptr, nullptr, nullptr); },
         .env = {"PATH=/usr/bin:/bin"},
         .cwd = "/",
         .session = "own"},
        {.what = "QLIBCExecTimedWithEnv",
         .run = [&] { return QLIBCExecTimedWithEnv(5, self.c_str(), "--probe", nullptr); },
         .cwd = "/",
         .session = "own"},
        {.what = "QLIBCExecv",
         .run =
             [&] {
                 char *argv[] = {const_cast<char *>(self.c_str()), const_cast<char *>("--probe"),
                                 nullptr};
                 return QLIBCExecv(self.c_str(), argv, 1);
             },
         .cwd = "/tmp",
         .session = "caller's"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(c.run(), 0) << c.what;
        // The report is read before the next case runs, because each probe overwrites the same
        // file.
        auto report = ReadProbe();
        auto env = Values(report, "env");
        if (c.env.empty()) {
            EXPECT_NE(std::find(env.begin(), env.end(), "CALLER_ONLY=secret"), env.end()) << c.what;
        } else {
            // The whole list is compared, so CALLER_ONLY or any other variable of the caller would
            // make this fail. The branch above only asks that the caller's variable arrived.
            EXPECT_EQ(env, c.env) << c.what;
        }
        EXPECT_EQ(Values(report, "cwd"), std::vector<std::string>{c.cwd}) << c.what;
        EXPECT_EQ(Values(report, "session"), std::vector<std::string>{c.session}) << c.what;
        EXPECT_EQ(Values(report, "fd"), (std::vector<std::string>{"0", "1", "2"})) << c.what;
        EXPECT_EQ(Values(report, "stdio"),
                  (std::vector<std::string>{"/dev/null", "/dev/null", "/dev/null"}))
            << c.what;
    }
    close(leaked);
}

// With SA_NOCLDWAIT or SIG_IGN the kernel discards the status of an ended child, and a plain
// waitpid() would fail with ECHILD. The runners must still return 3, and the caller's action must
// be in place again afterwards.
TEST(Exec, CallersSigchldActionIsHonouredAndKept) {
    struct Case {
        const char *what;
        void (*handler)(int);
        int flags;
    } cases[] = {
        {"no zombies kept", SIG_DFL, SA_NOCLDWAIT},
        {"SIGCHLD ignored", SIG_IGN, 0},
        {"a handler of the caller", [](int) {}, SA_RESTART},
    };
    const std::string exit3 = Script("exit3", "exit 3");
    for (const auto &c : cases) {
        struct sigaction mine = {};
        mine.sa_handler = c.handler;
        mine.sa_flags = c.flags;
        sigemptyset(&mine.sa_mask);
        struct sigaction old;
        ASSERT_EQ(sigaction(SIGCHLD, &mine, &old), 0);
        for (const auto &[runnerName, run] : kRunners) {
            EXPECT_EQ(run(exit3, {}), 3) << c.what << ", " << runnerName;
            struct sigaction now;
            ASSERT_EQ(sigaction(SIGCHLD, nullptr, &now), 0);
            EXPECT_EQ(now.sa_handler, c.handler) << c.what << ", " << runnerName;
            // Only the two flags that the cases use are compared; other bits in sa_flags are not
            // judged.
            EXPECT_EQ(now.sa_flags & (SA_NOCLDWAIT | SA_RESTART), c.flags)
                << c.what << ", " << runnerName;
        }
        // Puts back the action found at the start of the case, so the next case does not build on
        // this one.
        ASSERT_EQ(sigaction(SIGCHLD, &old, nullptr), 0);
    }
}

TEST(ExecTimed, TimeLimitHoldsWhileAnotherChildOfTheCallerEnds) {
    // Run out of time: killed within the limit and a small margin, although
    // another child of the caller ends (and wakes the wait) meanwhile.
    testsupport::RunningChild other(OtherChild(300));
    QLIBCErrSet(0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(QLIBCExecTimedWithEnv(1, "/bin/sleep", "10", nullptr), -1);
    double took = testsupport::SecondsSince(t0);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_TIMEOUT);
    // The other child ends after about 0.3 seconds. A wait that took this wake-up for the end of
    // the program or of the limit would return then, well below 0.95.
    EXPECT_GE(took, 0.95);
    EXPECT_LT(took, 1.5);
    // Checked without waiting, so the program must already be gone when the call returns.
    EXPECT_TRUE(testsupport::ProcessesWith({"/bin/sleep", "10"}).empty())
        << "the program outlived its limit";
    ExpectCollectsOtherChild(other);

    // Done within the limit: its own status, not the other child's, and
    // neither earlier nor later than it ends. Success leaves the cleared code.
    testsupport::RunningChild quicker(OtherChild(100));
    QLIBCErrSet(0);
    t0 = std::chrono::steady_clock::now();
    // The other child ends at about 0.1 seconds with 7, the script at 0.5 with 4. Mixing them up
    // would show both in the status and in the lower time bound.
    EXPECT_EQ(QLIBCExecTimedWithEnv(3, Script("exit4", "sleep 0.5; exit 4").c_str(), nullptr), 4);
    took = testsupport::SecondsSince(t0);
    EXPECT_GE(took, 0.45);
    EXPECT_LT(took, 1.5);
    EXPECT_EQ(QLIBCErrGet(), 0);
    ExpectCollectsOtherChild(quicker);
}

TEST(ExecTimed, AtTheLimitTheProgramsWholeSessionEnds) {
    // The script's own child is in the script's session and ends with it.
    QLIBCErrSet(0);
    // The shell's `wait` keeps the script alive past the limit of 1 second; without it the script
    // would end at once with 0 and no time-out would occur. The argument 11 sets this sleep apart
    // from the one the previous test starts.
    EXPECT_EQ(QLIBCExecTimedWithEnv(1, Script("sleeps", "/bin/sleep 11 & wait").c_str(), nullptr),
              -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_TIMEOUT);
    (void)testsupport::WaitUntil([] {
        return testsupport::ProcessesWith({"/bin/sleep", "11"}).empty();
    });
    EXPECT_TRUE(testsupport::ProcessesWith({"/bin/sleep", "11"}).empty())
        << "the script's child outlived it";
}

// Each case breaks one condition, and `check` is the text of that condition as the log shows it.
// If the zero limit were let through, /bin/touch would create /tmp/started.
TEST(ExecTimed, RefusesBadArgumentsAndStartsNothing) {
    struct Case {
        unsigned long limit;
        const char *prog;
        const char *check;
    } cases[] = {
        {0, "/bin/touch", "0 < ulSecTimeout"},
        {5, nullptr, "((void *)0) != szfProg"},
        {5, "", "0 != *szfProg"},
    };
    for (const auto &c : cases) {
        LogCapture log;
        QLIBCErrSet(0);
        EXPECT_EQ(QLIBCExecTimedWithEnv(c.limit, c.prog, "/tmp/started", nullptr), -1) << c.check;
        EXPECT_EQ(QLIBCErrGet(), QLIBC_E_PARAM) << c.check;
        // Exactly one message is required, which also guards the index below. The capture is made
        // anew for each case, so earlier messages do not count.
        ASSERT_EQ(log.Texts().size(), 1u) << c.check;
        EXPECT_NE(log.Texts()[0].find(std::string(" Invaild Argument (") + c.check + ")=[0]"),
                  std::string::npos)
            << log.Texts()[0];
    }
    EXPECT_FALSE(Exists("/tmp/started"));
}

TEST(Execv, WithoutWaitReturnsOnceTheProgramRuns) {
    // A program that cannot be run is a failure, and its child is collected.
    char *missing[] = {const_cast<char *>("/no/such/program"), nullptr};
    QLIBCErrSet(0);
    // Even without waiting for the program's end, the call reports a failed start as -1 and not as
    // a success.
    EXPECT_EQ(QLIBCExecv(missing[0], missing, 0), -1);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_CHILD);
    int status;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);

    char *sleeper[] = {const_cast<char *>("/bin/sleep"), const_cast<char *>("7.5"), nullptr};
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(QLIBCExecv(sleeper[0], sleeper, 0), 0);
    EXPECT_LT(testsupport::SecondsSince(t0), 0.5);
    auto running = testsupport::ProcessesWith({"/bin/sleep", "7.5"});
    // The pid found here is used for kill() and waitpid() below, so the test stops unless exactly
    // one process matches.
    ASSERT_EQ(running.size(), 1u);
    // Not collected: the child is the caller's to wait for.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), 0);
    ASSERT_EQ(kill(running[0], SIGTERM), 0);
    EXPECT_EQ(waitpid(-1, &status, 0), running[0]);
    EXPECT_TRUE(WIFSIGNALED(status));
}

// The call returns twice, as fork() does. The child must leave by _exit(), or it would go on
// running the test program's remaining code, so it reports its finding through the exit status.
TEST(ProcFork, ChildHasTheNullDeviceOnItsStandardStreams) {
    pid_t pid = QLIBCProcFork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        bool ok = true;
        for (int i = 0; i <= 2; ++i) {
            char target[64] = "";
            std::string link = "/proc/self/fd/" + std::to_string(i);
            // "/dev/null" has 9 characters. The zeroed buffer, filled to one byte less than its
            // size, keeps the text terminated for strcmp().
            ok = ok && readlink(link.c_str(), target, sizeof(target) - 1) == 9 &&
                 strcmp(target, "/dev/null") == 0;
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProcForkNoWaitChild, DetachedGrandchildAndTheCallersOtherChildren) {
    // The caller holds a named lock; the grandchild's release must not free it.
    ASSERT_EQ(QLIBCFileLock(0x806, 0), 0);
    testsupport::RunningChild other(OtherChild(0));
    // The other child has ended but is not yet collected when the helper is called, so a helper
    // that waits for any child would pick up this one first.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return other.Ended(); })) << "it ends first";
    auto t0 = std::chrono::steady_clock::now();
    // Returns 0 in the grandchild and 1 in the caller. Both have t0 from before the split and
    // measure against the same steady clock.
    int r = QLIBCProcForkNoWaitChild();
    if (r == 0) {
        // The grandchild: release what it believes it holds, report its parent
        // and pause, then leave at once.
        int unlocked = QLIBCFileUnlock(0x800);
        char out[64] = "";
        (void)!readlink("/proc/self/fd/1", out, sizeof(out) - 1);
        std::string text = std::to_string(getppid()) + " " +
                           std::to_string(testsupport::SecondsSince(t0)) + " " + out + " " +
                           std::to_string(unlocked);
        WriteFile("/tmp/grandchild.tmp", text);
        // The rename makes the finished file appear in one step. The caller waits only for the
        // name to exist and could otherwise read half a report.
        rename("/tmp/grandchild.tmp", "/tmp/grandchild");
        _exit(0);
    }
    ASSERT_EQ(r, 1);
    EXPECT_LT(testsupport::SecondsSince(t0), 0.5) << "the caller does not wait for the grandchild";
    ExpectCollectsOtherChild(other);

    EXPECT_TRUE(testsupport::WaitUntil([] { return Exists("/tmp/grandchild"); }));
    int parent = 0;
    double paused = 0;
    char out[64] = "";
    int unlocked = -1;
    // The four fields match the order in which the grandchild wrote them, and %63s leaves room for
    // the terminator in `out`. An empty link target would leave a field short and fail the count.
    ASSERT_EQ(sscanf(testsupport::ReadFile("/tmp/grandchild").c_str(), "%d %lf %63s %d", &parent,
                     &paused, out, &unlocked),
              4);
    EXPECT_EQ(unlocked, 0);
    EXPECT_NE(parent, getpid()) << "the grandchild is no child of the caller";
    // Together with the caller's bound of 0.5 seconds above, this shows that the pause of about a
    // second takes place in the grandchild alone.
    EXPECT_GE(paused, 0.95);
    EXPECT_STREQ(out, "/dev/null");
    int status;
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1) << "nothing is left for the caller to collect";
    // Another process still finds the lock taken.
    EXPECT_EQ(testsupport::InChild([] {
                  // flock() belongs to the open file description, so opening the file anew
                  // competes with the caller's lock even in a forked child. Only a refusal with
                  // EWOULDBLOCK counts as success; a missing lock file gives 1.
                  int fd = open("/tmp/lock/lock_dravinfo", O_RDONLY | O_CLOEXEC);
                  return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 0
                                                                                              : 1;
              }),
              0)
        << "the grandchild freed the lock";
    EXPECT_EQ(QLIBCFileUnlock(0x800), 0);
}
