// Work killed at a chosen system call: a forked child whose nth call of one of
// the given system calls never runs, the child being killed (SIGKILL) as it
// makes it. Walking n up from 1 kills a job at each of its removals, renames or
// writes in turn, which random moments reach only by luck.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// 1 when the child was killed at its nth call (counted from 1) of one of the
// calls (numbers such as SYS_unlinkat), 0 when body ended first with 0, -1 when
// it ended otherwise or the calls cannot be watched on this kernel.
int KilledAtCall(const std::vector<long> &calls, int n, const std::function<int()> &body);

// A call a child is about to make, held until the test's step for it returns.
struct HeldCall {
    pid_t pid;  // the caller: the child, or a process it forked
    long nr;
    unsigned long long args[6];
    // What the descriptor in argument i names ("/proc/PID/fd/N"'s link), "" when none.
    std::string FdPath(int i = 0) const;
    // Its file offset, -1 when it cannot be read.
    long long FdOffset(int i = 0) const;
};

// Runs body in a forked child whose calls of the given system calls each wait,
// before they run, for at(call): the test's step at that very moment, made in
// a thread of the child that no filter holds (its own calls run unwatched). A
// change made there falls between a read and the next one, or a read and the
// close of its file, whatever the timing. The child's exit status as InChild
// gives it; 97 when the calls cannot be watched on this kernel.
int InChildAtCalls(const std::vector<long> &calls, const std::function<void(const HeldCall &)> &at,
                   const std::function<int()> &body);

}  // namespace testsupport
