/*
 * Runs a program in a session of its own with the words given and returns its exit status, or -1
 * when an argument is refused, the time runs out or its end is unknown. The SIGCHLD guard is set
 * before the spawn and outlives the wait, since an ignored SIGCHLD would let the kernel discard
 * the status.
 */
#include <algorithm>
#include <cstdarg>
#include <vector>

#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "core/platform/machine.h"
#include "core/proc/proc_internal.h"

namespace {

constexpr int kMaxArgs = 30;
constexpr unsigned long kLongestSec = 0x7fffffffUL;  // some 68 years

}  // namespace

int QLIBCExecTimedWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...) {
    if (!QLIBC_CHECK_ARG(0 < ulSecTimeout, "0 < ulSecTimeout") ||
        !QLIBC_CHECK_ARG(nullptr != szfProg, "((void *)0) != szfProg") ||
        !QLIBC_CHECK_ARG(0 != *szfProg, "0 != *szfProg"))
        return -1;
    std::vector<char *> argv{const_cast<char *>(szfProg)};
    va_list ap;
    va_start(ap, szfProg);
    // Reading stops at the first null or after 30 words; a shorter list must end with a null
    // pointer, or va_arg reads past it.
    for (int i = 0; i < kMaxArgs; ++i) {
        char *arg = va_arg(ap, char *);
        if (arg == nullptr) break;
        argv.push_back(arg);
    }
    va_end(ap);
    argv.push_back(nullptr);

    int result = -1;
    bool timedOut = false;
    {
        qlibc::proc::SigchldGuard guard;
        qlibc::proc::Child child;
        qlibc::proc::ChildPlan plan;
        plan.detach = true;
        plan.pathWriter = qlibc::proc::kCallersProgram;
        if (child.Spawn(szfProg, argv.data(), plan)) {
            qlibc::proc::Deadline deadline(
                qlibc::platform::Machine().limitMs(std::min(ulSecTimeout, kLongestSec)));
            int status = 0;
            // Collected elsewhere (ECHILD): its end is unknown.
            pid_t r = child.WaitUntil(deadline, &status, &timedOut);
            // A child whose exec failed ends with 255; StartError tells it from a program that
            // itself returned 255.
            if (!timedOut && r == child.Pid() && child.StartError() == 0)
                result = qlibc::proc::ExitStatus(status);
        }
    }
    if (timedOut) return QLIBC_FAIL(QLIBC_E_TIMEOUT);
    if (result == -1) QLIBC_ERR(QLIBC_E_CHILD);
    return result;
}
