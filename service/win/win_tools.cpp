#include <fcntl.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/cxx/child.h"
#include "core/cxx/owners.h"
#include "service/win/win_internal.h"

namespace drav::win {

bool TrustDomainSupported() {
    return QLIBCINFODefaultIsYes("supporttrustdomain") == 1;
}

bool ToolOutput(const std::vector<std::string> &args, std::string *pOut, int *pStatus) {
    int status = 0;
    bool ran = qlibc::proc::CaptureOutput(args, pOut, &status);
    if (pStatus != nullptr) *pStatus = ran ? qlibc::proc::ExitStatus(status) : -1;
    return ran;
}

int ToolToFile(const std::vector<std::string> &args, const char *szOut, bool append) {
    return qlibc::proc::RunToFile(args, szOut, append);
}

int ToolFeeding(const std::vector<std::string> &args, const std::string &secret,
                const char *szOut) {
    qlibc::proc::ChildPlan plan;
    qlibc::Fd out(szOut != nullptr ? open(szOut, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600)
                                   : -1);
    if (szOut != nullptr) {
        if (!out.Ok()) return -1;
        plan.outFd = out.Get();
        plan.errToOut = true;
    }
    int status = 0;
    if (!qlibc::proc::RunFeeding(args, plan, secret, nullptr, &status)) return -1;
    return qlibc::proc::ExitStatus(status);
}

bool FirstLine(std::string_view text, size_t cbMax, std::string *pLine) {
    if (text.empty() || cbMax < 2) return false;
    size_t nl = text.find('\n');
    size_t n = nl == std::string_view::npos ? text.size() : nl + 1;
    pLine->assign(text.substr(0, std::min(n, cbMax - 1)));
    return true;
}

bool BuilderRunning(const char *szPidFile) {
    // No number, init or less, or a process that is gone: no builder. A process
    // of another user is one all the same.
    qlibc::proc::PidFileFault fault = qlibc::proc::PidFileFault::kNone;
    const int rc = qlibc::proc::SignalPidFile(szPidFile, 0, &fault);
    return rc == 0 || (rc < 0 && fault == qlibc::proc::PidFileFault::kNone && errno == EPERM);
}

}  // namespace drav::win
