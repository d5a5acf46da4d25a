/*
 * Runs a program under the default plan; -1 also covers death by a signal.
 */
#include "core/cxx/child.h"

namespace qlibc::proc {

int RunQuiet(const Args &args) {
    int status = 0;
    return Run(args, ChildPlan{}, &status) ? ExitStatus(status) : -1;
}

}  // namespace qlibc::proc
