#include <cstdlib>
#include <string>
#include <vector>

#include "core/cxx/child.h"
#include "core/cxx/log.h"
#include "core/proc/proc_internal.h"

namespace qlibc::proc {

int RunApart(const Args &args, ChildPlan plan) {
    // The program sees PATH and nothing else of the caller's environment.
    std::string pathVar;
    std::vector<char *> envp;
    if (const char *path = getenv("PATH")) {
        pathVar = std::string("PATH=") + path;
        envp.push_back(pathVar.data());
    }
    envp.push_back(nullptr);

    plan.detach = true;
    plan.envp = envp.data();
    int status = 0;
    // Only this child is waited for; one collected elsewhere (ECHILD) has an
    // unknown end and counts as a failure, as does one that could not start.
    int result = Run(args, plan, &status) ? ExitStatus(status) : -1;
    if (result == -1) QLIBC_ERR(QLIBC_E_CHILD);
    return result;
}

}  // namespace qlibc::proc

int QLIBCExec(const char *szPath, const char *szArg1, const char *szArg2, const char *szArg3,
              const char *szArg4) {
    if (!QLIBC_CHECK_ARG(nullptr != szPath, "((void *)0) != szPath")) return -1;
    qlibc::proc::Args args{szPath};
    for (const char *arg : {szArg1, szArg2, szArg3, szArg4}) {
        if (arg == nullptr) break;
        args.emplace_back(arg);
    }
    qlibc::proc::ChildPlan plan;
    plan.pathWriter = qlibc::proc::kCallersProgram;
    return qlibc::proc::RunApart(args, plan);
}
