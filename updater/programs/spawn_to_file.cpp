/*
 * Forwards to qlibc::proc::RunToFile and returns its result without logging a failure.
 */
#include "core/cxx/child.h"
#include "updater/programs/programs.h"

int UPDTRunToFile(const char *const argv[], const char *szOut) {
    return qlibc::proc::RunToFile(argv, szOut);
}
