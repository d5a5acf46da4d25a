// The child runner from words: each runner passes the words to the program as
// they are, one rule tells a program's result, and a job not waited for
// outlives the call without becoming the caller's child.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/owners.h"
#include "core/qlibc.h"
#include "support/files.h"
#include "support/log_capture.h"
#include "support/wait.h"

using qlibc::proc::Args;
using testsupport::ReadFile;

namespace {

constexpr const char *kOut = "/tmp/child_args.out";

// Words a shell would split, quote or expand, and an empty one.
const Args kWords = {"/usr/bin/printf", "[%s]", "a b", "", "$HOME;'\"*", "--"};
constexpr const char *kPrinted = "[a b][][$HOME;'\"*][--]";

TEST(ChildFromWords, EveryRunnerPassesTheWordsAsTheyAre) {
    {
        SCOPED_TRACE("Run");
        qlibc::Fd out(open(kOut, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        qlibc::proc::ChildPlan plan;
        plan.outFd = out.Get();
        int status = -1;
        ASSERT_TRUE(qlibc::proc::Run(kWords, plan, &status));
        EXPECT_TRUE(qlibc::proc::Succeeded(true, status));
        EXPECT_EQ(ReadFile(kOut), kPrinted);
    }
    {
        SCOPED_TRACE("CaptureOutput");
        std::string out;
        int status = -1;
        ASSERT_TRUE(qlibc::proc::CaptureOutput(kWords, &out, &status));
        EXPECT_EQ(qlibc::proc::ExitStatus(status), 0);
        EXPECT_EQ(out, kPrinted);
    }
    {
        SCOPED_TRACE("RunToFile");
        EXPECT_EQ(qlibc::proc::RunToFile(kWords, kOut), 0);
        EXPECT_EQ(ReadFile(kOut), kPrinted);
        EXPECT_EQ(qlibc::proc::RunToFile(kWords, kOut, true), 0);
        EXPECT_EQ(ReadFile(kOut), std::string(kPrinted) + kPrinted);
    }
    {
        SCOPED_TRACE("RunFeeding");
        std::string out;
        int status = -1;
        ASSERT_TRUE(qlibc::proc::RunFeeding(kWords, {}, "", &out, &status, std::string::npos,
                                            STDOUT_FILENO));
        EXPECT_EQ(out, kPrinted);
        out.clear();
        ASSERT_TRUE(qlibc::proc::RunFeeding({"/bin/cat"}, {}, "fed\n", &out, &status,
                                            std::string::npos, STDOUT_FILENO));
        EXPECT_EQ(out, "fed\n");
    }
}

TEST(ChildFromWords, APathApartKeepsTheFirstWordAsTheProgramsName) {
    std::string out;
    int status = -1;
    ASSERT_TRUE(
        qlibc::proc::CaptureOutput("/bin/cat", {"named", "/proc/self/cmdline"}, &out, &status));
    EXPECT_EQ(out, std::string("named\0/proc/self/cmdline\0", 25));
    qlibc::proc::ChildPlan plan;
    plan.pathWriter = "sh";
    ASSERT_TRUE(qlibc::proc::Run("/bin/sh", {"named", "-c", "exit 3"}, plan, &status));
    EXPECT_EQ(qlibc::proc::ExitStatus(status), 3);
}

TEST(ChildFromWords, AProgramThatCannotBeRunIsNoExitStatus) {
    int status = 0;
    errno = 0;
    EXPECT_FALSE(qlibc::proc::Run({"/nonexistent/tool"}, {}, &status));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(qlibc::proc::RunToFile({"/nonexistent/tool"}, kOut), -1);
    EXPECT_EQ(qlibc::proc::RunQuiet({"/nonexistent/tool"}), -1);
}

TEST(ChildFromWords, AQuietRunPrintsToTheNullDeviceAndGivesTheExitStatus) {
    // The script's own output and error, named through a pipe into a file.
    testsupport::WriteFile("/tmp/quiet.sh", "readlink /proc/$$/fd/1 /proc/$$/fd/2 | cat >" +
                                                std::string(kOut) +
                                                "; echo out; echo err >&2; exit 3\n");
    EXPECT_EQ(qlibc::proc::RunQuiet({"/bin/sh", "/tmp/quiet.sh"}), 3);
    EXPECT_EQ(ReadFile(kOut), "/dev/null\n/dev/null\n");
}

// A descriptor the plan keeps reaches the program under its number, so the
// program reads the very file the caller opened through "/proc/self/fd/N";
// every other descriptor of the caller stays behind.
TEST(ChildFromWords, AKeptDescriptorIsTheProgramsUnderItsNumber) {
    testsupport::WriteFile("/tmp/kept", "the opened file");
    testsupport::WriteFile("/tmp/other", "not given");
    const qlibc::Fd kept(open("/tmp/kept", O_RDONLY | O_CLOEXEC));
    const qlibc::Fd other(open("/tmp/other", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(kept.Ok() && other.Ok());
    ASSERT_EQ(unlink("/tmp/kept"), 0);  // reached through the descriptor alone
    qlibc::proc::ChildPlan plan;
    plan.keepFds = {kept.Get()};
    plan.outTo = {.how = qlibc::proc::OutFile::How::kTruncate, .szPath = "/tmp/out"};
    plan.pathWriter = "sh";
    int status = 0;
    ASSERT_TRUE(
        qlibc::proc::Run({"/bin/sh", "-c", "cat \"$0\"; cat \"$1\" 2>/dev/null || echo gone",
                          qlibc::proc::FdPath(kept.Get()), qlibc::proc::FdPath(other.Get())},
                         plan, &status));
    EXPECT_TRUE(qlibc::proc::Succeeded(true, status));
    EXPECT_EQ(ReadFile("/tmp/out"), "the opened filegone\n");
}

TEST(ProgramResult, OnlyAStartedProgramThatExitedWithZeroSucceeded) {
    struct Case {
        const char *what;
        bool ran;
        int status;  // as waitpid gives it
        bool succeeded;
    };
    const Case cases[] = {
        {"exit 0", true, 0 << 8, true},      {"exit 1", true, 1 << 8, false},
        {"exit 255", true, 255 << 8, false}, {"killed", true, SIGKILL, false},
        {"not started", false, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(qlibc::proc::Succeeded(c.ran, c.status), c.succeeded);
    }
}

// A program that writes paths starts only where its plan names it, however
// the command is spelt: refused (recorded, logged, EPERM) and not run when
// the plan names none or another, run when it names that one.
TEST(ChildFromWords, APathWriterStartsOnlyWhereItsPlanNamesIt) {
    const std::string target = "/tmp/writer_target";
    struct Row {
        const char *what;
        Args args;
        const char *writer;
        bool changes;  // the run changes the target (else it only starts)
    };
    const std::vector<Row> rows = {
        {"rm by its full path", {"/bin/rm", "-f", target}, "rm", true},
        {"a shell's line with a redirection", {"/bin/sh", "-c", "echo b > " + target}, "sh", true},
        {"through env", {"/usr/bin/env", "LC_ALL=C", "truncate", "-s0", target}, "truncate", true},
        {"through timeout and nice",
         {"/usr/bin/timeout", "30", "nice", "-n1", "/bin/mv", target, target + ".moved"},
         "mv",
         true},
        {"dd, not a classic remover", {"/usr/bin/dd", "if=/dev/null", "of=" + target}, "dd", true},
        {"sed editing in place", {"/usr/bin/sed", "-i", "s/a/b/", target}, "sed", true},
        {"find removing", {"/usr/bin/find", target, "-delete"}, "find", true},
        {"umount", {"/usr/bin/umount", target}, "umount", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        for (const char *named : {static_cast<const char *>(nullptr), "cp", row.writer}) {
            testsupport::WriteFile(target, "a\n");
            testsupport::LogCapture log;
            testsupport::ClearErr();
            qlibc::proc::ChildPlan plan;
            plan.pathWriter = named;
            int status = -1;
            errno = 0;
            const bool ran = qlibc::proc::Run(row.args, plan, &status);
            if (named != row.writer) {
                EXPECT_FALSE(ran) << (named ? named : "no name");
                EXPECT_EQ(errno, EPERM);
                EXPECT_EQ(QLIBCErrGet(), QLIBC_E_CHILD);
                EXPECT_TRUE(log.Has(".*" + std::string(row.writer) + " not started.*"));
                EXPECT_EQ(ReadFile(target), "a\n");
                continue;
            }
            EXPECT_TRUE(ran);
            if (row.changes) {
                EXPECT_NE(ReadFile(target), "a\n");
            }
        }
    }
    // The shell runner names its shell, and a start not waited for is judged
    // in the caller.
    testsupport::WriteFile(target, "a\n");
    EXPECT_EQ(qlibc::proc::RunShellLine(("echo b > " + target).c_str(), nullptr), -1);
    EXPECT_EQ(ReadFile(target), "a\n");
    EXPECT_EQ(
        qlibc::proc::ExitStatus(qlibc::proc::RunShellLine(("echo b > " + target).c_str(), "sh")),
        0);
    EXPECT_EQ(ReadFile(target), "b\n");
    qlibc::proc::ChildPlan unwaited;
    unwaited.noWait = true;
    int status = -1;
    testsupport::ClearErr();
    EXPECT_FALSE(qlibc::proc::Run({"/bin/rm", "-f", target}, unwaited, &status));
    EXPECT_EQ(errno, EPERM);
    EXPECT_EQ(QLIBCErrGet(), QLIBC_E_CHILD);
    EXPECT_EQ(ReadFile(target), "b\n");
    // Programs that only read start without a name.
    for (const Args &args :
         {Args{"/usr/bin/sed", "-n", "p", target}, Args{"/usr/bin/find", target, "-name", "x"},
          Args{"/bin/sh", "/dev/null"}}) {
        SCOPED_TRACE(args[0]);
        EXPECT_TRUE(qlibc::proc::Run(args, {}, &status));
    }
}

TEST(ChildNotWaitedFor, RunReturnsWhileTheProgramRunsAndLeavesNoChild) {
    int feed[2];
    ASSERT_TRUE(qlibc::proc::MakePipe(feed, 0));
    qlibc::Fd readEnd(feed[0]), writeEnd(feed[1]);
    qlibc::Fd out(open(kOut, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    qlibc::proc::ChildPlan plan;
    plan.noWait = true;
    plan.inFd = readEnd.Get();
    plan.outFd = out.Get();
    int status = -1;
    // cat cannot end before its input does, which only this test can end.
    ASSERT_TRUE(qlibc::proc::Run({"/bin/cat"}, plan, &status));
    EXPECT_EQ(status, 0);
    int any = 0;
    errno = 0;
    EXPECT_EQ(waitpid(-1, &any, WNOHANG), -1) << "the program is not the caller's child";
    EXPECT_EQ(errno, ECHILD);
    ASSERT_EQ(write(writeEnd.Get(), "x", 1), 1);
    writeEnd.Reset();
    EXPECT_TRUE(testsupport::WaitUntil([] { return ReadFile(kOut) == "x"; }));
}

TEST(ChildNotWaitedFor, AProgramThatCannotBeRunFailsTheStart) {
    qlibc::proc::ChildPlan plan;
    plan.noWait = true;
    int status = -1;
    errno = 0;
    EXPECT_FALSE(qlibc::proc::Run({"/nonexistent/tool"}, plan, &status));
    EXPECT_EQ(errno, ENOENT);
}

TEST(ChildNotWaitedFor, ADetachedCallRunsInASessionOfItsOwn) {
    const pid_t caller = getpid();
    (void)unlink(kOut);
    qlibc::proc::ChildPlan plan;
    plan.noWait = true;
    plan.detach = true;
    qlibc::proc::Child job;
    ASSERT_TRUE(job.Call(
        [caller] {
            char cwd[64] = "";
            const bool own = getsid(0) == getpid() && getppid() != caller &&
                             getcwd(cwd, sizeof(cwd)) != nullptr && std::string(cwd) == "/";
            testsupport::WriteFile(std::string(kOut) + ".tmp", own ? "own" : "caller's");
            (void)rename((std::string(kOut) + ".tmp").c_str(), kOut);
            return 0;
        },
        plan));
    EXPECT_TRUE(testsupport::WaitUntil([] { return testsupport::Exists(kOut); }));
    EXPECT_EQ(ReadFile(kOut), "own");
}

// A program started in a walked folder works there even after the folder's
// path has gone to another place, and reaches it through the caller's
// descriptor path; a folder it cannot enter keeps the program from running.
TEST(ChildFromWords, TheProgramStartsInTheFolderThePlanHolds) {
    testsupport::MakeDirs("/tmp/child_args.dir");
    const qlibc::Fd dir(open("/tmp/child_args.dir", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(dir.Ok());
    ASSERT_EQ(rename("/tmp/child_args.dir", "/tmp/child_args.moved"), 0);
    qlibc::proc::ChildPlan plan;
    plan.dirFd = dir.Get();
    plan.outTo = {qlibc::proc::OutFile::How::kTruncate, kOut};
    int status = -1;
    ASSERT_TRUE(qlibc::proc::Run({"/bin/pwd", "-P"}, plan, &status));
    EXPECT_EQ(qlibc::proc::ExitStatus(status), 0);
    EXPECT_EQ(ReadFile(kOut), "/tmp/child_args.moved\n");

    plan.dirFd = -1;
    plan.keepFds = {dir.Get()};
    const std::string through = qlibc::proc::FdPath(dir.Get()) + "/made";
    plan.pathWriter = "touch";
    ASSERT_TRUE(qlibc::proc::Run({"/usr/bin/touch", through}, plan, &status));
    EXPECT_EQ(qlibc::proc::ExitStatus(status), 0);
    EXPECT_TRUE(testsupport::Exists("/tmp/child_args.moved/made"));

    const qlibc::Fd file(open(kOut, O_RDONLY | O_CLOEXEC));
    plan.dirFd = file.Get();
    plan.outTo = {};
    ASSERT_TRUE(qlibc::proc::Run({"/usr/bin/touch", "/tmp/child_args.ran"}, plan, &status));
    EXPECT_EQ(qlibc::proc::ExitStatus(status), 127);
    EXPECT_FALSE(testsupport::Exists("/tmp/child_args.ran"));
}

}  // namespace
