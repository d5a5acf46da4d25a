#include "core/cxx/child.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "core/cxx/dirs.h"
#include "core/cxx/file.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "core/cxx/pause.h"
#include "core/cxx/log.h"
#include "core/lock/lock_internal.h"
#include "core/proc/proc_internal.h"

namespace qlibc::proc {
namespace {

void CloseFd(int &fd) {
    if (fd >= 0) (void)close(fd);
    fd = -1;
}

// A descriptor moved above 2, so that putting the null device on the standard
// descriptors in a child can never overwrite it: fd is taken, the result is the
// caller's (-1 with errno set).
int Above2(int fd) {
    if (fd < 0 || fd > 2) return fd;
    const qlibc::Fd low(fd);
    return fcntl(low.Get(), F_DUPFD_CLOEXEC, 3);
}

// The child's side of a plan, before its program or the caller's code runs:
// only what is safe between fork and exec.
void Prepare(const ChildPlan &plan) {
    int in = plan.inFd >= 0 ? fcntl(plan.inFd, F_DUPFD, 3) : -1;
    int out = plan.outFd >= 0 ? fcntl(plan.outFd, F_DUPFD, 3) : -1;
    int err = plan.errFd >= 0 ? fcntl(plan.errFd, F_DUPFD, 3) : -1;
    if (!plan.keepStdio) NullStdio();
    if (in >= 0) {
        (void)dup2(in, 0);
        (void)close(in);
    }
    if (out >= 0) {
        (void)dup2(out, 1);
        if (plan.errToOut) (void)dup2(out, 2);
        (void)close(out);
    }
    if (err >= 0) {
        (void)dup2(err, 2);
        (void)close(err);
    }
    if (plan.detach) {
        (void)setsid();
        (void)chdir("/");
    }
    if (plan.dirFd >= 0 && fchdir(plan.dirFd) != 0) _exit(127);
}

// The null-ended argument vector of words, pointing into them.
std::vector<char *> Argv(const Args &args) {
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

bool HasFiles(const ChildPlan &plan) {
    return plan.outTo.how != OutFile::How::kNone || plan.errTo.how != OutFile::How::kNone;
}

bool HasReplace(const ChildPlan &plan) {
    return plan.outTo.how == OutFile::How::kReplace || plan.errTo.how == OutFile::How::kReplace;
}

// The files of a plan, open for one run: each opened in the caller and given to
// the child as a descriptor; a replacement put in place by Finish.
class Files {
  public:
    // Opens the files of plan into *pRun, a copy of it with their descriptors
    // and no files: false with errno set (a file that was made new stays).
    bool Open(const ChildPlan &plan, ChildPlan *pRun) {
        *pRun = plan;
        pRun->outTo = {};
        pRun->errTo = {};
        return OpenOne(plan.outTo, &out_, &outNew_, &pRun->outFd) &&
               OpenOne(plan.errTo, &err_, &errNew_, &pRun->errFd);
    }
    // After the run: each replacement synced and renamed over its path. false
    // with errno set when one could not be (the old file stays then).
    bool Finish() {
        int err = 0;
        for (qlibc::file::Rewrite *rw : {&outNew_, &errNew_})
            if (rw->Stream() != nullptr && rw->Commit() != 0 && err == 0)
                err = errno != 0 ? errno : EIO;
        errno = err;
        return err == 0;
    }

  private:
    static bool OpenOne(const OutFile &file, qlibc::Fd *pFd, qlibc::file::Rewrite *pNew,
                        int *pPlanFd) {
        switch (file.how) {
            case OutFile::How::kNone:
                return true;
            case OutFile::How::kReplace: {
                qlibc::file::FileOwner owner = qlibc::file::NewFileOwner();
                owner.mode = file.mode;
                if (pNew->Open(file.szPath, owner) != 0) return false;
                *pPlanFd = fileno(pNew->Stream());
                return true;
            }
            case OutFile::How::kTruncate:
            case OutFile::How::kAppend:
                break;
        }
        // The files lie in /tmp and other folders that accounts may write:
        // never opened through a link, a fifo or a file that an account left
        // at the name, which is replaced by root's own unless noLink asks for
        // a refusal.
        const int flags =
            O_WRONLY | O_CREAT | (file.how == OutFile::How::kAppend ? O_APPEND : O_TRUNC);
        *pFd = qlibc::dirs::OpenRootFile(file.szPath, flags,
                                         {.mode = file.mode, .replacePlanted = !file.noLink});
        *pPlanFd = pFd->Get();
        return pFd->Ok();
    }

    qlibc::Fd out_, err_;
    qlibc::file::Rewrite outNew_, errNew_;
};

// Whether the plan may start szPath with argv: a program that writes paths
// only where its plan names it, so that no spelling of a command (a full
// path, a wrapper, a shell's line) starts one unseen. Logs and records a
// refusal (errno EPERM).
bool MayStart(const char *szPath, char *const argv[], const ChildPlan &plan) {
    if (plan.pathWriter == kCallersProgram) return true;
    const std::string_view writer = PathWriterOf(szPath, argv);
    if (writer.empty() || (plan.pathWriter != nullptr && writer == plan.pathWriter)) return true;
    QLIBC_LOG(LOG_ERR, "%s not started: a path writer its plan does not name (%s)",
              std::string(writer).c_str(), szPath);
    QLIBC_ERR(QLIBC_E_CHILD);
    errno = EPERM;
    return false;
}

// A program started in a child of init that nobody waits for: an
// intermediate child starts it and ends with the start's errno (0 once it
// runs), so that the caller collects only that child and still tells a
// program that cannot be run.
bool StartUnwaited(const char *szPath, char *const argv[], ChildPlan plan) {
    if (!MayStart(szPath, argv, plan)) return false;
    plan.noWait = false;
    SigchldGuard guard;
    ChildPlan intermediate;
    intermediate.keepStdio = true;
    pid_t pid = Fork(intermediate);
    if (pid < 0) return false;
    if (pid == 0) {
        // Its own child must not hold the caller's named locks on.
        CloseNamedLockFiles();
        Child child;
        bool started = child.Start(szPath, argv, plan) >= 0;
        _exit(started ? 0 : (errno > 0 && errno < 255 ? errno : 255));
    }
    int status = 0;
    if (WaitFor(pid, &status) != pid) return false;
    if (ExitStatus(status) == 0) return true;
    errno = ExitStatus(status) > 0 ? ExitStatus(status) : ECHILD;
    return false;
}

}  // namespace

SigchldGuard::SigchldGuard() {
    haveSaved_ = sigaction(SIGCHLD, nullptr, &saved_) == 0;
    if (!haveSaved_) return;
    struct sigaction keep = saved_;
    keep.sa_flags &= ~SA_NOCLDWAIT;
    if (!(keep.sa_flags & SA_SIGINFO) && keep.sa_handler == SIG_IGN) keep.sa_handler = SIG_DFL;
    (void)sigaction(SIGCHLD, &keep, nullptr);
}

SigchldGuard::~SigchldGuard() {
    if (haveSaved_) (void)sigaction(SIGCHLD, &saved_, nullptr);
}

pid_t WaitFor(pid_t pid, int *pStatus, int options) {
    pid_t r;
    do {
        r = waitpid(pid, pStatus, options);
    } while (r < 0 && errno == EINTR);
    return r;
}

int ExitStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool MakePipe(int fds[2], int extraFlags) {
    int raw[2];
    if (pipe2(raw, O_CLOEXEC | extraFlags) != 0) return false;
    qlibc::Fd readEnd(Above2(raw[0]));
    qlibc::Fd writeEnd(Above2(raw[1]));
    if (!readEnd.Ok() || !writeEnd.Ok()) return false;
    if (extraFlags & O_NONBLOCK) {
        // A moved descriptor is a new one: give it the flags again.
        (void)fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK);
        (void)fcntl(writeEnd.Get(), F_SETFL, O_NONBLOCK);
    }
    fds[0] = readEnd.Release();
    fds[1] = writeEnd.Release();
    return true;
}

void NullStdio() {
    int fd = open("/dev/null", O_RDWR);
    if (fd < 0) return;
    for (int i = 0; i <= 2; ++i)
        if (fd != i) (void)dup2(fd, i);
    if (fd > 2) (void)close(fd);
}

std::string FdPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

Child::~Child() {
    CloseFd(report_[0]);
    CloseFd(report_[1]);
}

pid_t Fork(const ChildPlan &plan) {
    if (HasFiles(plan)) {
        errno = EINVAL;
        return -1;
    }
    pid_t pid = fork();
    if (pid == 0) Prepare(plan);
    return pid;
}

Deadline::Deadline(long long ms) {
    (void)clock_gettime(CLOCK_MONOTONIC, &at_);
    at_.tv_sec += static_cast<time_t>(ms / 1000);
    at_.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (at_.tv_nsec >= 1000000000L) {
        at_.tv_nsec -= 1000000000L;
        at_.tv_sec += 1;
    }
}

long long Deadline::MsLeft() const {
    struct timespec now;
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns = (static_cast<long long>(at_.tv_sec) - now.tv_sec) * 1000000000LL +
                   (at_.tv_nsec - now.tv_nsec);
    // Rounded up, so that a wait never wakes just before the point.
    return ns > 0 ? (ns + 999999) / 1000000 : 0;
}

bool Child::Spawn(const char *szPath, char *const argv[], const ChildPlan &plan) {
    if (HasReplace(plan)) {
        errno = EINVAL;
        return false;
    }
    if (!MayStart(szPath, argv, plan)) return false;
    // Closed in the caller once the child has its own.
    Files files;
    ChildPlan run;
    if (!files.Open(plan, &run)) return false;
    if (!MakePipe(report_, 0)) return false;
    pid_ = Fork(run);
    if (pid_ < 0) return false;
    if (pid_ > 0) {
        CloseFd(report_[1]);
        return true;
    }
    // The child leaves with _exit so that nothing of the caller runs twice.
    // Named-lock files and every other descriptor of the caller stay behind:
    // the program gets the standard descriptors only.
    (void)close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    for (int fd : plan.keepFds)
        if (fd > 2) (void)fcntl(fd, F_SETFD, 0);
    if (plan.envp != nullptr)
        execve(szPath, argv, plan.envp);
    else
        execv(szPath, argv);
    int err = errno;
    (void)qlibc::WriteAll(report_[1], &err, sizeof(err));
    _exit(255);
}

int Child::StartError() {
    if (report_[0] < 0) return 0;
    int err = 0;
    const bool told = qlibc::ReadExactly(report_[0], &err, sizeof(err));
    CloseFd(report_[0]);
    return told ? (err != 0 ? err : ENOEXEC) : 0;
}

pid_t Child::Start(const char *szPath, char *const argv[], const ChildPlan &plan) {
    if (!Spawn(szPath, argv, plan)) return -1;
    if (int err = StartError(); err != 0) {
        int status;
        (void)WaitFor(pid_, &status);
        errno = err;
        return -1;
    }
    return pid_;
}

pid_t Child::Start(const Args &args, const ChildPlan &plan) {
    // The words outlive the start: the program has replaced the child (or
    // failed to) once Start returns.
    std::vector<char *> argv = Argv(args);
    return Start(args.at(0).c_str(), argv.data(), plan);
}

bool Child::Call(const qlibc::FunctionRef<int()> &fn, const ChildPlan &plan) {
    if (HasFiles(plan)) {
        errno = EINVAL;
        return false;
    }
    if (plan.noWait) {
        // The grandchild of QLIBCProcForkNoWaitChild, a child of init whose
        // standard descriptors are on the null device, then the plan's own.
        int rc = QLIBCProcForkNoWaitChild();
        if (rc < 0) return false;
        if (rc > 0) return true;
        Prepare(plan);
        _exit(fn());
    }
    pid_ = Fork(plan);
    if (pid_ < 0) return false;
    if (pid_ > 0) return true;
    _exit(fn());
}

pid_t Child::WaitUntil(const Deadline &deadline, int *pStatus, bool *pTimedOut) {
    *pTimedOut = false;
    // Readable once the child has ended: neither polling nor a SIGCHLD handler,
    // and the end of another child of the caller does not wake the wait.
    pid_t r;
    {
        const qlibc::Fd pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
        for (;;) {
            r = WaitFor(pid_, pStatus, WNOHANG);
            if (r != 0) break;
            long long left = deadline.MsLeft();
            if (left <= 0) break;
            if (pidFd.Ok()) {
                struct pollfd pfd = {pidFd.Get(), POLLIN, 0};
                (void)poll(&pfd, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
            } else {
                qlibc::PauseMs(static_cast<unsigned long>(std::min<long long>(left, 5)));
            }
        }
    }
    if (r != 0) return r;
    // A detached child leads its own session and process group: a script's
    // own children, which may hold a pipe of the caller, end with it.
    *pTimedOut = true;
    for (int sig : {SIGTERM, SIGKILL}) {
        (void)kill(-pid_, sig);
        (void)kill(pid_, sig);
        if (sig == SIGTERM) qlibc::PauseUs(500);
    }
    return WaitFor(pid_, pStatus);
}

bool Run(const char *szPath, char *const argv[], const ChildPlan &plan, int *pStatus) {
    if (plan.noWait) {
        *pStatus = 0;
        if (HasReplace(plan)) {
            errno = EINVAL;
            return false;
        }
        return StartUnwaited(szPath, argv, plan);
    }
    Files files;
    ChildPlan run;
    if (!files.Open(plan, &run)) return false;
    SigchldGuard guard;
    Child child;
    bool ran = child.Start(szPath, argv, run) >= 0 && WaitFor(child.Pid(), pStatus) == child.Pid();
    int err = errno;
    bool put = files.Finish();
    if (!ran) errno = err;
    return ran && put;
}

bool Run(const Args &args, const ChildPlan &plan, int *pStatus) {
    return Run(args.at(0).c_str(), args, plan, pStatus);
}

bool Run(const char *szPath, const Args &args, const ChildPlan &plan, int *pStatus) {
    std::vector<char *> argv = Argv(args);
    return Run(szPath, argv.data(), plan, pStatus);
}

int RunShell(std::initializer_list<const char *> args, const char *szWrites) {
    std::vector<char *> argv{const_cast<char *>("/bin/sh")};
    for (const char *arg : args) argv.push_back(const_cast<char *>(arg));
    argv.push_back(nullptr);
    ChildPlan plan;
    plan.keepStdio = true;
    plan.pathWriter = szWrites;
    int status = 0;
    return Run(argv[0], argv.data(), plan, &status) ? status : -1;
}

int RunShellLine(const char *szLine, const char *szWrites) {
    return RunShell({"-c", szLine}, szWrites);
}

bool CaptureOutput(const char *szPath, char *const argv[], std::string *pOut, int *pStatus,
                   size_t keep) {
    *pStatus = -1;
    int fds[2];
    if (!MakePipe(fds, 0)) return false;
    qlibc::Fd readEnd(fds[0]);
    qlibc::Fd writeEnd(fds[1]);
    SigchldGuard guard;
    Child child;
    ChildPlan plan;
    plan.outFd = writeEnd.Get();
    pid_t pid = child.Start(szPath, argv, plan);
    writeEnd.Reset();  // the output ends when the child's copy closes
    if (pid < 0) return false;
    (void)qlibc::ReadToEnd(readEnd.Get(), pOut, keep);
    // Closed before the wait: a child still writing after a failed read ends.
    readEnd.Reset();
    (void)WaitFor(pid, pStatus);
    return true;
}

bool CaptureOutput(const Args &args, std::string *pOut, int *pStatus, size_t keep) {
    return CaptureOutput(args.at(0).c_str(), args, pOut, pStatus, keep);
}

bool CaptureOutput(const char *szPath, const Args &args, std::string *pOut, int *pStatus,
                   size_t keep) {
    std::vector<char *> argv = Argv(args);
    return CaptureOutput(szPath, argv.data(), pOut, pStatus, keep);
}

int RunToFile(const Args &args, const char *szOut, bool append) {
    std::vector<char *> argv = Argv(args);
    return RunToFile(argv.data(), szOut, append);
}

int RunToFile(const char *const argv[], const char *szOut, bool append) {
    ChildPlan plan;
    plan.outTo = {append ? OutFile::How::kAppend : OutFile::How::kTruncate, szOut};
    int status = 0;
    bool ran = Run(argv[0], const_cast<char *const *>(argv), plan, &status);
    return ran ? ExitStatus(status) : -1;
}

bool RunFeeding(const char *szPath, char *const argv[], ChildPlan plan, const std::string &input,
                std::string *pRead, int *pStatus, size_t keep, int readFd) {
    *pStatus = -1;
    Files files;
    ChildPlan run;
    if (!files.Open(plan, &run)) return false;
    plan = run;
    int feed[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, feed) != 0) return false;
    qlibc::Fd feedChild(feed[0]);
    qlibc::Fd feedOwn(feed[1]);
    int readPipe[2] = {-1, -1};
    if (pRead != nullptr && !MakePipe(readPipe, 0)) return false;
    qlibc::Fd readOwn(readPipe[0]);
    qlibc::Fd readChild(readPipe[1]);
    SigchldGuard guard;
    Child child;
    plan.inFd = feedChild.Get();
    if (pRead != nullptr) (readFd == STDOUT_FILENO ? plan.outFd : plan.errFd) = readChild.Get();
    pid_t pid = child.Start(szPath, argv, plan);
    // The child holds its own copies of its ends.
    feedChild.Reset();
    readChild.Reset();
    if (pid < 0) {
        int err = errno;
        (void)files.Finish();
        errno = err;
        return false;
    }
    (void)shutdown(feedOwn.Get(), SHUT_RD);
    // A failed send means the program does not read it; its exit tells the rest.
    (void)qlibc::SendAll(feedOwn.Get(), input.data(), input.size(), MSG_NOSIGNAL);
    feedOwn.Reset();  // the end of the input
    if (pRead != nullptr) {
        // No reallocation leaves a copy of what was read behind.
        if (keep != std::string::npos) pRead->reserve(keep);
        (void)qlibc::ReadToEnd(readOwn.Get(), pRead, keep);
        // Closed before the wait: a child still writing after a failed read ends.
        readOwn.Reset();
    }
    (void)WaitFor(pid, pStatus);
    return files.Finish();
}

bool RunFeeding(const Args &args, ChildPlan plan, const std::string &input, std::string *pRead,
                int *pStatus, size_t keep, int readFd) {
    return RunFeeding(args.at(0).c_str(), args, plan, input, pRead, pStatus, keep, readFd);
}

bool RunFeeding(const char *szPath, const Args &args, ChildPlan plan, const std::string &input,
                std::string *pRead, int *pStatus, size_t keep, int readFd) {
    std::vector<char *> argv = Argv(args);
    return RunFeeding(szPath, argv.data(), plan, input, pRead, pStatus, keep, readFd);
}

std::string ArgsText(const std::vector<std::string> &args) {
    std::string text;
    for (const std::string &a : args) {
        if (!text.empty()) text += ' ';
        text += a;
    }
    return text;
}

}  // namespace qlibc::proc
