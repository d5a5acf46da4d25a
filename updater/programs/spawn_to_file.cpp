#include "core/cxx/child.h"
#include "updater/programs/programs.h"

pid_t UPDTSpawnToFile(const char *const argv[], const char *szOut) {
    qlibc::proc::ChildPlan plan;
    plan.outTo = {qlibc::proc::OutFile::How::kTruncate, szOut, 0644, true};
    qlibc::proc::Child child;
    return child.Start(argv[0], const_cast<char *const *>(argv), plan);
}

int UPDTRunToFile(const char *const argv[], const char *szOut) {
    return qlibc::proc::RunToFile(argv, szOut);
}
