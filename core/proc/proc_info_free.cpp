/*
 * Releases a record from QLIBCProcGetByPid; null is accepted.
 */
#include <cstdlib>

#include "core/cxx/log.h"

void QLIBCProcInfoFree(QLIBPROCINFO *pInfo) {
    free(pInfo);
}
