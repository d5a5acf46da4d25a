/*
 * Signal 0 only probes the process named; every failure gives 0.
 */
#include "core/cxx/log.h"

int QLIBCProcIsPidFileAlive(const char *szPath) {
    return QLIBCProcSignalByPidFile(szPath, 0) == 0 ? 1 : 0;
}
