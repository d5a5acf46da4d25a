/*
 * Holds chosen system calls of a forked child before they run, by means of a seccomp filter with
 * user notification. The child watches itself: InChildAtCalls starts a holding thread, then
 * installs the filter on the thread that runs the body and passes the listener over through an
 * atomic. For each held call, Hold runs the test's step and then tells the kernel to go on with
 * the call. KilledAtCall is built on this with a step that counts.
 */
#include "support/kill_at_call.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>

#include "support/fork_child.h"

namespace testsupport {
namespace {

constexpr int kUnwatched = 97;

// The listener of a filter that hands each of the calls to this process's
// supervisor before it runs; -1 when the kernel refuses it.
int Listen(const std::vector<long> &calls) {
    std::vector<sock_filter> code;
    // The call number is loaded once and compared with each entry in turn. A match falls through
    // to the notifying return, a mismatch jumps over that one instruction. Two calls thus give 1 +
    // 2 * 2 + 1 = 6 instructions.
    code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)));
    for (long nr : calls) {
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(nr), 0, 1));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    }
    code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog prog = {.len = static_cast<unsigned short>(code.size()), .filter = code.data()};
    // Without this the kernel lets only a privileged process install a filter. It cannot be unset
    // and passes on to whatever the child forks or executes.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    return static_cast<int>(
        syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &prog));
}

// Runs each held call's step, then lets the call go on.
void Hold(int listener, const std::function<void(const HeldCall &)> &at) {
    for (;;) {
        seccomp_notif req;
        // The kernel refuses a request buffer that is not all zero, so it is cleared for every
        // call.
        memset(&req, 0, sizeof req);
        if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &req) != 0) {
            if (errno == EINTR) continue;
            return;
        }
        HeldCall call{.pid = static_cast<pid_t>(req.pid), .nr = req.data.nr, .args = {}};
        for (int i = 0; i < 6; ++i) call.args[i] = req.data.args[i];
        at(call);
        seccomp_notif_resp resp;
        memset(&resp, 0, sizeof resp);
        resp.id = req.id;
        resp.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        (void)ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &resp);
    }
}

}  // namespace

std::string HeldCall::FdPath(int i) const {
    const std::string link =
        "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(static_cast<int>(args[i]));
    char target[4096];
    const ssize_t n = readlink(link.c_str(), target, sizeof(target));
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

long long HeldCall::FdOffset(int i) const {
    const std::string info =
        "/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(static_cast<int>(args[i]));
    FILE *f = fopen(info.c_str(), "re");
    if (f == nullptr) return -1;
    long long pos = -1;
    if (fscanf(f, "pos: %lld", &pos) != 1) pos = -1;
    fclose(f);
    return pos;
}

int InChildAtCalls(const std::vector<long> &calls, const std::function<void(const HeldCall &)> &at,
                   const std::function<int()> &body) {
    return InChild([&] {
        // The holding thread starts before the filter, which then holds this
        // thread alone (and what it forks).
        std::atomic<int> listener{-2};
        std::thread([&] {
            int fd;
            while ((fd = listener.load()) == -2) std::this_thread::yield();
            if (fd >= 0) Hold(fd, at);
        }).detach();
        const int fd = Listen(calls);
        listener.store(fd);
        if (fd < 0) return kUnwatched;
        _exit(body());
    });
}

int KilledAtCall(const std::vector<long> &calls, int n, const std::function<int()> &body) {
    int seen = 0;  // the child's own count, in its holding thread
    const int status = InChildAtCalls(
        calls,
        [&](const HeldCall &) {
            // The step runs in a thread of the child, so getpid() names the child itself, and the
            // signal comes before Hold can let the call go on. With n = 3, two calls pass and the
            // third brings the kill.
            if (++seen == n) kill(getpid(), SIGKILL);
        },
        body);
    if (status == 128 + SIGKILL) return 1;
    // An exit with kUnwatched ends up as -1 here, like any other failure of the body.
    return status == 0 ? 0 : -1;
}

}  // namespace testsupport
