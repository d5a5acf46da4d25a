#include <cstdlib>

#include "core/internal.h"

void QLIBCProcInfoFree(QLIBPROCINFO *pInfo) {
    free(pInfo);
}
