#include "core/proc/proc_internal.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace qlibc::proc {
namespace {

void CloseFd(int &fd) {
    if (fd >= 0) (void)close(fd);
    fd = -1;
}

// A descriptor moved above 2, so that putting the null device on the standard
// descriptors in a child can never overwrite it.
int Above2(int fd) {
    if (fd < 0 || fd > 2) return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    int saved = errno;
    (void)close(fd);
    errno = saved;
    return moved;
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
    fds[0] = Above2(raw[0]);
    fds[1] = Above2(raw[1]);
    if (fds[0] >= 0 && fds[1] >= 0) {
        if (extraFlags & O_NONBLOCK) {
            // A moved descriptor is a new one: give it the flags again.
            (void)fcntl(fds[0], F_SETFL, O_NONBLOCK);
            (void)fcntl(fds[1], F_SETFL, O_NONBLOCK);
        }
        return true;
    }
    int saved = errno;
    CloseFd(fds[0]);
    CloseFd(fds[1]);
    errno = saved;
    return false;
}

void NullStdio() {
    int fd = open("/dev/null", O_RDWR);
    if (fd < 0) return;
    for (int i = 0; i <= 2; ++i)
        if (fd != i) (void)dup2(fd, i);
    if (fd > 2) (void)close(fd);
}

Child::~Child() {
    CloseFd(report_[0]);
    CloseFd(report_[1]);
}

bool Child::Spawn(const char *szPath, char *const argv[], const ChildPlan &plan) {
    if (!MakePipe(report_, 0)) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ > 0) {
        CloseFd(report_[1]);
        return true;
    }
    // The child: from here on only what is safe between fork and exec, and
    // it leaves with _exit so that nothing of the caller runs twice.
    int out = plan.outFd >= 0 ? fcntl(plan.outFd, F_DUPFD, 3) : -1;
    NullStdio();
    if (out >= 0) {
        (void)dup2(out, 1);
        if (plan.errToOut) (void)dup2(out, 2);
        (void)close(out);
    }
    if (plan.detach) {
        (void)setsid();
        (void)chdir("/");
    }
    // Named-lock files and every other descriptor of the caller stay behind:
    // the program gets the standard descriptors only.
    (void)close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (plan.envp != nullptr)
        execve(szPath, argv, plan.envp);
    else
        execv(szPath, argv);
    int err = errno;
    ssize_t n;
    do {
        n = write(report_[1], &err, sizeof(err));
    } while (n < 0 && errno == EINTR);
    _exit(255);
}

int Child::StartError() {
    if (report_[0] < 0) return 0;
    int err = 0;
    ssize_t n;
    do {
        n = read(report_[0], &err, sizeof(err));
    } while (n < 0 && errno == EINTR);
    CloseFd(report_[0]);
    return n == static_cast<ssize_t>(sizeof(err)) ? (err != 0 ? err : ENOEXEC) : 0;
}

bool CaptureOutput(const char *szPath, char *const argv[], std::string *pOut, int *pStatus,
                   size_t keep) {
    *pStatus = -1;
    int fds[2];
    if (!MakePipe(fds, 0)) return false;
    SigchldGuard guard;
    Child child;
    ChildPlan plan;
    plan.outFd = fds[1];
    bool spawned = child.Spawn(szPath, argv, plan);
    close(fds[1]);
    if (!spawned || child.StartError() != 0) {
        close(fds[0]);
        int status;
        if (spawned) (void)WaitFor(child.Pid(), &status);
        return false;
    }
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof(buf))) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (pOut->size() < keep) pOut->append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    (void)WaitFor(child.Pid(), pStatus);
    return true;
}

}  // namespace qlibc::proc
