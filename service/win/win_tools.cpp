/*
 * Runs command-line tools as child processes for the join and trust code, with the output
 * captured, sent to a file or, where a secret must be fed in, appended to a file if one is named.
 * FirstLine then takes the opening line from captured text.
 */
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/cxx/child.h"
#include "core/cxx/owners.h"
#include "core/cxx/text.h"
#include "service/win/win_internal.h"

namespace drav::win {

bool TrustDomainSupported() {
    return QLIBCINFODefaultIsYes("supporttrustdomain") == 1;
}

bool ToolOutput(const std::vector<std::string> &args, std::string *pOut, int *pStatus) {
    int status = 0;
    bool ran = qlibc::proc::CaptureOutput(args, pOut, &status);
    // The return value tells only whether the capture worked. A tool's own failure shows in
    // *pStatus alone, which is -1 when nothing was captured.
    if (pStatus != nullptr) *pStatus = ran ? qlibc::proc::ExitStatus(status) : -1;
    return ran;
}

int ToolToFile(const std::vector<std::string> &args, const char *szOut, bool append) {
    return qlibc::proc::RunToFile(args, szOut, append);
}

int ToolFeeding(const std::vector<std::string> &args, const std::string &secret,
                const char *szOut) {
    qlibc::proc::ChildPlan plan;
    if (szOut != nullptr) {
        // Appending keeps the output of repeated attempts together, as when the join goes through
        // several servers.
        plan.outTo = {qlibc::proc::OutFile::How::kAppend, szOut, 0600};
        plan.errToOut = true;
    }
    int status = 0;
    if (!qlibc::proc::RunFeeding(args, plan, secret, nullptr, &status)) return -1;
    return qlibc::proc::ExitStatus(status);
}

bool FirstLine(std::string_view text, size_t cbMax, std::string *pLine) {
    std::vector<std::string_view> lines = qlibc::Lines(text);
    // As with fgets, cbMax includes the terminating byte, so below 2 no character fits. For
    // "ab\ncd" the second line begins at 3: cbMax 1024 gives "ab\n", cbMax 3 gives "ab".
    if (lines.empty() || cbMax < 2) return false;
    // fgets keeps the line end: the first line reaches to where the second begins.
    size_t n = lines.size() > 1 ? static_cast<size_t>(lines[1].data() - text.data()) : text.size();
    pLine->assign(text.substr(0, std::min(n, cbMax - 1)));
    return true;
}

}  // namespace drav::win
