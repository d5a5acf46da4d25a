#include <climits>
#include <cstdio>

#include "core/cxx/log.h"

int QLIBCProcPidFileRead(const char *szPath) {
    if (!QLIBC_CHECK_ARG(nullptr != szPath, "((void *)0) != szPath")) return -1;
    FILE *fp = fopen(szPath, "re");
    if (fp == nullptr) return -1;
    unsigned pid = 0;
    if (fscanf(fp, "%u\n", &pid) != 1) pid = 0;
    (void)fclose(fp);
    // Beyond any pid (a negative text reads as a huge number): no pid.
    return pid > static_cast<unsigned>(INT_MAX) ? 0 : static_cast<int>(pid);
}
