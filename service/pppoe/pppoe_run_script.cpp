/*
 * Runs a script as a child process with its own path as the sole argument and returns its exit
 * status.
 */
#include "core/cxx/child.h"
#include "service/pppoe/pppoe_internal.h"

namespace drav::pppoe {

int RunScript(const char *szPath) {
    char *argv[] = {const_cast<char *>(szPath), nullptr};
    int status = 0;
    if (!qlibc::proc::Run(szPath, argv, qlibc::proc::ChildPlan{}, &status)) return -1;
    return qlibc::proc::ExitStatus(status);
}

}  // namespace drav::pppoe
