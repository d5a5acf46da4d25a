#include <fcntl.h>
#include <unistd.h>

#include "core/cxx/child.h"
#include "updater/programs/programs.h"

namespace {

// The output file, created or emptied, and the plan that puts it on the
// program's standard output; -1 when it cannot be opened.
int OpenOut(const char *szOut, qlibc::proc::ChildPlan *pPlan) {
    pPlan->outFd = open(szOut, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return pPlan->outFd;
}

}  // namespace

pid_t UPDTSpawnToFile(const char *const argv[], const char *szOut) {
    qlibc::proc::ChildPlan plan;
    if (OpenOut(szOut, &plan) < 0) return -1;
    qlibc::proc::Child child;
    pid_t pid = child.Start(argv[0], const_cast<char *const *>(argv), plan);
    (void)close(plan.outFd);
    return pid;
}

int UPDTRunToFile(const char *const argv[], const char *szOut) {
    return qlibc::proc::RunToFile(argv, szOut);
}
