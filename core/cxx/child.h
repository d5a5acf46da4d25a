// The one way the libraries and the updater start another program: a child
// that runs a program without a shell (or "/bin/sh -c" where running a shell
// line is the job), with the standard descriptors set up, every other
// descriptor of the caller left behind, start errors told apart from exit
// statuses, and an optional time limit that ends the child's whole session.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/cxx/function_ref.h"

#pragma GCC visibility push(default)

namespace qlibc::proc {

// For the time of one run, lets the status of the caller's children be kept for
// waitpid even when the caller asked the kernel to discard it (SA_NOCLDWAIT,
// or SIGCHLD ignored); the caller's action is back when the guard ends.
class SigchldGuard {
  public:
    SigchldGuard();
    ~SigchldGuard();
    SigchldGuard(const SigchldGuard &) = delete;
    SigchldGuard &operator=(const SigchldGuard &) = delete;

  private:
    struct sigaction saved_;
    bool haveSaved_;
};

// Waits for this one child, again after EINTR; waitpid's result.
pid_t WaitFor(pid_t pid, int *pStatus, int options = 0);

// The exit status of a child that exited normally, else -1.
int ExitStatus(int status);

// A pipe with both ends above the standard descriptors, close-on-exec and
// with extraFlags (O_NONBLOCK); false with errno set.
bool MakePipe(int fds[2], int extraFlags);

// Opens "/dev/null" onto descriptors 0 to 2 (in a child).
void NullStdio();

// A file that a child's standard output or error goes to, opened by the
// runner in the caller before the start. A file made new gets mode, less the
// umask for kTruncate and kAppend.
struct OutFile {
    enum class How {
        kNone,      // no file: the plan's descriptor, else the null device
        kTruncate,  // created, or emptied, then written
        kAppend,    // created, or written after what it holds
        // A new file beside the path (a qlibc::file::Rewrite), synced and
        // renamed over the path when the run is over, the program's exit
        // whatever it was and empty when it could not start: a reader sees the
        // old file or the whole output, and a link at the path is replaced.
        kReplace,
    };
    How how = How::kNone;
    const char *szPath = nullptr;
    mode_t mode = 0644;
    // kTruncate and kAppend open the path as qlibc::dirs::OpenRootFile does:
    // never through a link, and in a folder others can write, whatever an
    // account left at the name (a link, a fifo, a hard link, a file of its
    // own) is replaced by a file of root's; with noLink it is refused (EPERM).
    bool noLink = false;
};

// How a child is prepared before the program replaces it.
struct ChildPlan {
    bool detach = false;          // own session, working directory "/"
    bool noWait = false;          // Run returns once the program runs, not waited for
    char *const *envp = nullptr;  // nullptr: the caller's environment
    int inFd = -1;                // standard input from here instead of the null device
    int outFd = -1;               // standard output here instead of the null device
    int errFd = -1;               // standard error here instead of the null device
    bool errToOut = false;        // standard error there too
    bool keepStdio = false;       // the caller's standard descriptors (a shell's)
    // Descriptors of the caller (above 2) that the program keeps under their
    // numbers, so that it can be given a file the caller opened as
    // "/proc/self/fd/N" in place of a path that could be changed meanwhile.
    std::vector<int> keepFds;
    // The working directory the program starts in, the directory open here
    // (after detach's "/"): a folder a walk entered, so that the program is
    // never given a path through a place that others can change. A child
    // that cannot enter it exits with 127 before its program runs.
    int dirFd = -1;
    // Files in place of outFd and errFd (errToOut puts standard error in the
    // output's file too), honoured by Spawn, Start, Run and RunFeeding; a
    // kReplace only by Run and RunFeeding, which wait for the end. Fork and
    // Call take descriptors only and refuse a plan with files (EINVAL).
    OutFile outTo;
    OutFile errTo;
    // The path-writing program this plan starts, by its last component
    // ("rm", "mount", "sh" for a shell given a line), itself or through a
    // wrapper (env, timeout, xargs, ...): a start of one (core's list) that
    // its plan does not name here is refused, logged and recorded as
    // QLIBC_E_CHILD, with EPERM. Each site that names one is a row of
    // scripts/path-check.allow.
    const char *pathWriter = nullptr;
};

// "/proc/self/fd/N": the one name of what the descriptor holds, a file or a
// folder a walk entered, however its path has changed meanwhile. A by-path
// call of this process reaches exactly that file through it; a program is
// given it only with fd in its plan's keepFds, where the name means its own
// copy of the descriptor. Never spelt out by hand, nor as "/proc/PID/fd/N".
std::string FdPath(int fd);

// Forks; the child, prepared by plan (standard descriptors, session), goes on
// in the caller's code. fork's result (-1 with EINVAL for a plan with files).
pid_t Fork(const ChildPlan &plan);

// A point in time on the monotonic clock, some milliseconds from its making.
class Deadline {
  public:
    explicit Deadline(long long ms);
    // What is left of it, 0 once it has passed.
    long long MsLeft() const;

  private:
    struct timespec at_;
};

// One child running a program. Whether the program could be started comes
// back through a close-on-exec pipe, so a program that cannot be run is told
// apart from one that exits with 255.
class Child {
  public:
    Child() = default;
    ~Child();
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;

    // Forks and runs szPath with argv in the child (which never returns from
    // here); false with errno set when the report pipe, a file of the plan
    // (EINVAL for a kReplace) or the fork fails.
    bool Spawn(const char *szPath, char *const argv[], const ChildPlan &plan);
    // Blocks until the program runs or has failed to: 0, or the errno of the
    // failed start. Returns at once after the child has ended.
    int StartError();
    // Spawn and StartError in one: the pid once the program runs; -1 with
    // errno set when it could not be started (that child is collected).
    pid_t Start(const char *szPath, char *const argv[], const ChildPlan &plan);
    // The same from the program's words, args[0] its path.
    pid_t Start(const std::vector<std::string> &args, const ChildPlan &plan);
    // Forks and runs fn in the child, which leaves with _exit and fn's result as
    // its exit status: for work whose crash or hang must end only the child.
    // With plan.noWait fn runs in a child of init that nobody waits for (the
    // grandchild of QLIBCProcForkNoWaitChild). false with errno set when the
    // fork fails.
    bool Call(const qlibc::FunctionRef<int()> &fn, const ChildPlan &plan);
    // Waits for the child's end until the deadline. At the deadline its whole
    // session (a detached child's own children too) gets SIGTERM, then SIGKILL,
    // and the child is collected with *pTimedOut set. waitpid's result.
    pid_t WaitUntil(const Deadline &deadline, int *pStatus, bool *pTimedOut);
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    int report_[2] = {-1, -1};
};

// Runs szPath with argv to its end under a SigchldGuard: true with the wait
// status; false with errno set when it could not be started or waited for
// (ECHILD: collected elsewhere), when a file of the plan cannot be opened (the
// program not started) or a kReplace not put in place (the status kept). With
// plan.noWait it returns once the program runs, its status 0: the program goes
// on as a child of init (forked twice, so the caller never has to collect it)
// and outlives the caller; a kReplace is refused then (EINVAL).
bool Run(const char *szPath, char *const argv[], const ChildPlan &plan, int *pStatus);

// A program and its arguments as words; args[0] is the program's path unless
// a path is given apart.
using Args = std::vector<std::string>;
bool Run(const Args &args, const ChildPlan &plan, int *pStatus);
bool Run(const char *szPath, const Args &args, const ChildPlan &plan, int *pStatus);

// The one rule for a program's result: it succeeded when it was started and
// exited with 0; a non-zero exit, an end by a signal or no start is a failure.
// A caller that takes another exit as its result says why at that place.
inline bool Succeeded(bool ran, int status) {
    return ran && ExitStatus(status) == 0;
}

// Runs "/bin/sh" with these arguments, the shell on the caller's standard
// descriptors as the C library's system leaves them: the wait status, or -1
// when no shell could be started. szWrites as ChildPlan.pathWriter ("sh" where
// the shell is given a line).
int RunShell(std::initializer_list<const char *> args, const char *szWrites = nullptr);
// Runs a shell line with "/bin/sh -c", where running one is the job itself;
// a line can write any path, so the caller names the shell ("sh") as
// ChildPlan.pathWriter does.
int RunShellLine(const char *szLine, const char *szWrites);

// The words of an argument vector joined by single blanks: how a log shows the
// command that ran without a shell.
std::string ArgsText(const std::vector<std::string> &args);

// Runs szPath with argv without a shell, its standard input and error on the
// null device, and reads its standard output to the end, so that it never
// blocks on a full pipe; at most keep bytes are kept. False when the
// pipe fails or the program cannot be started; else true with the wait status.
bool CaptureOutput(const char *szPath, char *const argv[], std::string *pOut, int *pStatus,
                   size_t keep = std::string::npos);
bool CaptureOutput(const Args &args, std::string *pOut, int *pStatus,
                   size_t keep = std::string::npos);
bool CaptureOutput(const char *szPath, const Args &args, std::string *pOut, int *pStatus,
                   size_t keep = std::string::npos);

// Runs argv[0] with argv without a shell, its standard output into szOut
// (ChildPlan.outTo: kTruncate, or kAppend when append is set), its standard
// error on the null device: the exit status, or -1 when the file cannot be
// opened or the program not started or it did not exit normally.
int RunToFile(const char *const argv[], const char *szOut, bool append = false);
int RunToFile(const Args &args, const char *szOut, bool append = false);

// Runs args[0] with args without a shell, its standard output and error on the
// null device (what it prints is not wanted): the exit status, or -1 when it
// could not be started or did not exit normally.
int RunQuiet(const Args &args);

// Runs args[0] with args without a shell, waited for, apart from the caller:
// in a session of its own with "/" as its working directory, its standard
// descriptors on the null device, and of the caller's environment only PATH,
// so that a script or daemon it starts takes nothing else of the caller's.
// The exit status; -1 with QLIBC_E_CHILD recorded when it could not be
// started or waited for (ECHILD: collected elsewhere) or did not exit
// normally. The plan's other fields (keepFds) are honoured. QLIBCExec is
// this for C callers.
int RunApart(const Args &args, ChildPlan plan = {});

// Runs szPath with argv without a shell and writes input to its standard
// input (a socket, so that a program that does not read it cannot stop the
// caller with SIGPIPE); with pRead set the program's descriptor readFd (its
// standard error, or STDOUT_FILENO for its output) is read to the end (at most
// keep bytes kept, in a string reserved up front when keep is given, the read
// buffers wiped), else that descriptor goes where the plan says. Secrets pass
// this way, never in argv or the environment. False when the program cannot be
// started or a file of the plan fails as for Run; else true with the wait
// status.
bool RunFeeding(const char *szPath, char *const argv[], ChildPlan plan, const std::string &input,
                std::string *pRead, int *pStatus, size_t keep = std::string::npos,
                int readFd = STDERR_FILENO);
bool RunFeeding(const Args &args, ChildPlan plan, const std::string &input, std::string *pRead,
                int *pStatus, size_t keep = std::string::npos, int readFd = STDERR_FILENO);
bool RunFeeding(const char *szPath, const Args &args, ChildPlan plan, const std::string &input,
                std::string *pRead, int *pStatus, size_t keep = std::string::npos,
                int readFd = STDERR_FILENO);

// Why a pid file names no process to signal.
enum class PidFileFault {
    kNone,        // a pid above 1
    kMissing,     // nothing at the path
    kUnopened,    // a link, or a file that cannot be opened
    kNotRegular,  // a directory, a device, a pipe
    kNoPid,       // not one decimal pid above 1, or unreadable
};

// The pid a daemon's pid file names: a regular file, opened without following
// a link, of at most 64 bytes, holding one decimal number above 1 and nothing
// after it but blanks and newlines.
// Anything else, pid 1 (init) and 0 or below (a process group) included, gives
// 0 with the reason in *pFault.
pid_t ReadPidFile(const char *szPath, PidFileFault *pFault = nullptr);
// ReadPidFile for a pid file that only root may have written, in a folder that
// accounts can write (/tmp): the file opened as qlibc::dirs::OpenRootFile
// opens it, so that an account's file, link or fifo at the name (refused, and
// logged there) names no process: kUnopened.
pid_t ReadRootPidFile(const char *szPath, PidFileFault *pFault = nullptr);

// A daemon signalled through its pid file (read by ReadPidFile, signalled by
// kill(2), no shell): 0 when the signal was sent; 1 when there is no regular
// file at the path; -1 when the file does not hold a decimal pid above 1 or the
// signal fails (*pFault kNone then). Records nothing: the caller logs.
int SignalPidFile(const char *szPath, int sig, PidFileFault *pFault = nullptr);
// SIGHUP, which asks a daemon to read its configuration again.
int HupPidFile(const char *szPath);

}  // namespace qlibc::proc

#pragma GCC visibility pop
