// Work killed at a chosen system call: a forked child whose nth call of one of
// the given system calls never runs, the child being killed (SIGKILL) as it
// makes it. Walking n up from 1 kills a job at each of its removals, renames or
// writes in turn, which random moments reach only by luck.
#pragma once

#include <functional>
#include <vector>

namespace testsupport {

// 1 when the child was killed at its nth call (counted from 1) of one of the
// calls (numbers such as SYS_unlinkat), 0 when body ended first with 0, -1 when
// it ended otherwise or the calls cannot be watched on this kernel.
int KilledAtCall(const std::vector<long> &calls, int n, const std::function<int()> &body);

}  // namespace testsupport
