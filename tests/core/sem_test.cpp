// System V semaphores shared through a key: creation and opening, the wait for
// a set's creator, the steps with their time-out, interruption and undo.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "core/cxx/sem.h"
#include "support/files.h"
#include "support/fork_child.h"
#include "support/wait.h"

using qlibc::sem::OpenFault;

namespace {

constexpr key_t kKey = 0x5e3a0001;

int Value(int id) {
    return semctl(id, 0, GETVAL);
}

// A set made by hand, as another program would make it, not yet set.
int RawSet(key_t key, int mode) {
    return semget(key, 1, IPC_CREAT | IPC_EXCL | mode);
}

// A step without SEM_UNDO, as a program that gives the set its value does.
void RawAdd(int id, short delta) {
    struct sembuf op = {0, delta, 0};
    ASSERT_EQ(semop(id, &op, 1), 0);
}

// The signals this process counted, in memory its children see too.
volatile sig_atomic_t *const g_signals = static_cast<volatile sig_atomic_t *>(
    mmap(nullptr, sizeof(sig_atomic_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
void CountSignal(int) {
    *g_signals = *g_signals + 1;
}

// The system call the process waits in now, from /proc/PID/syscall: its number,
// or -1 while it runs.
long SyscallOf(pid_t pid) {
    const std::string text = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/syscall");
    return text.empty() || text[0] < '0' || text[0] > '9' ? -1 : std::stol(text);
}

bool InSleep(pid_t pid) {
    const long nr = SyscallOf(pid);
    return nr == SYS_nanosleep || nr == SYS_clock_nanosleep;
}

bool InSemaphoreWait(pid_t pid) {
    const long nr = SyscallOf(pid);
    return nr == SYS_semop || nr == SYS_semtimedop;
}

}  // namespace

TEST(Sem, CreatesTheSetWithItsValueAndOpensAnExistingOneAsItIs) {
    int id = qlibc::sem::Open(kKey, 1);
    ASSERT_GE(id, 0);
    EXPECT_EQ(Value(id), 1);
    ASSERT_EQ(qlibc::sem::Step(id, -1), 0);
    EXPECT_EQ(qlibc::sem::Open(kKey, 1), id);
    EXPECT_EQ(Value(id), 0) << "held by someone: the value stays";
    EXPECT_EQ(qlibc::sem::Step(id, 1), 0);
    EXPECT_EQ(Value(id), 1);
}

TEST(Sem, OpenTellsWhichStepFailed) {
    OpenFault fault = OpenFault::kCreate;
    EXPECT_EQ(qlibc::sem::Open(kKey, 40000, &fault), -1) << "above the largest value";
    EXPECT_EQ(fault, OpenFault::kInit);
    EXPECT_EQ(errno, ERANGE);

    // A set that only its owner may use, opened by a program without privileges.
    ASSERT_GE(RawSet(kKey + 1, 0600), 0);
    int status = testsupport::InChild([] {
        if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0) return 1;
        OpenFault f = OpenFault::kCreate;
        if (qlibc::sem::Open(kKey + 1, 1, &f) != -1) return 2;
        if (f != OpenFault::kOpen) return 3;
        return errno == EACCES ? 0 : 4;
    });
    EXPECT_EQ(status, 0);
}

TEST(Sem, AnOpenerWaitsUntilTheCreatorHasSetTheValue) {
    int id = RawSet(kKey, 0666);
    ASSERT_GE(id, 0);
    testsupport::RunningChild opener([id] {
        int got = qlibc::sem::Open(kKey, 1);
        return got == id ? Value(got) : 99;
    });
    // The value is given only once the opener pauses in its wait for it.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return InSleep(opener.Pid()); }));
    RawAdd(id, 1);  // the creator gives the set its value
    EXPECT_EQ(opener.Wait(), 1) << "the opener saw the value its creator gave";
}

TEST(Sem, ATimedStepGivesUpWithEagain) {
    int id = qlibc::sem::Open(kKey, 1);
    ASSERT_GE(id, 0);
    EXPECT_EQ(qlibc::sem::Step(id, -1, 1), 0) << "free: taken at once";
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(qlibc::sem::Step(id, -1, 1), -1) << "held, by this process too";
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_GE(testsupport::SecondsSince(t0), 0.9);
    EXPECT_LT(testsupport::SecondsSince(t0), 5.0);
    EXPECT_EQ(Value(id), 0);
}

TEST(Sem, AnInterruptedWaitGoesOn) {
    struct sigaction sa {};
    sa.sa_handler = CountSignal;
    ASSERT_EQ(sigaction(SIGUSR1, &sa, nullptr), 0);
    for (int timeout : {-1, 5}) {
        SCOPED_TRACE(timeout);
        int id = qlibc::sem::Open(kKey, 0);
        ASSERT_GE(id, 0);
        *g_signals = 0;
        pid_t parent = getpid();
        // The signal comes while the step waits, and the set is given its value
        // only once the step, interrupted, waits again.
        testsupport::RunningChild giver([id, parent] {
            if (!testsupport::WaitUntil([parent] { return InSemaphoreWait(parent); })) return 2;
            kill(parent, SIGUSR1);
            if (!testsupport::WaitUntil(
                    [parent] { return *g_signals == 1 && InSemaphoreWait(parent); }))
                return 3;
            struct sembuf op = {0, 1, 0};
            return semop(id, &op, 1) == 0 ? 0 : 1;
        });
        EXPECT_EQ(qlibc::sem::Step(id, -1, timeout), 0);
        EXPECT_EQ(*g_signals, 1);
        EXPECT_EQ(giver.Wait(), 0);
        ASSERT_EQ(semctl(id, 0, IPC_RMID), 0);
    }
    signal(SIGUSR1, SIG_DFL);
}

TEST(Sem, AProcessThatDiesHoldingTheSemaphoreGivesItBack) {
    int id = qlibc::sem::Open(kKey, 1);
    ASSERT_GE(id, 0);
    int status = testsupport::InChild([id] {
        if (qlibc::sem::Step(id, -1) != 0) return 1;
        raise(SIGKILL);
        return 2;
    });
    EXPECT_EQ(status, 128 + SIGKILL);
    EXPECT_EQ(Value(id), 1);
}
