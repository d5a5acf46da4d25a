#include <unistd.h>

#include <cstdio>

#include "core/cxx/log.h"

int QLIBCProcPidFileWrite(const char *szPath) {
    if (!QLIBC_CHECK_ARG(nullptr != szPath, "((void *)0) != szPath")) return -1;
    FILE *fp = fopen(szPath, "we");
    if (fp == nullptr) return -1;
    // A pid file that did not reach the disk whole is a failure, not a success.
    bool written = fprintf(fp, "%u\n", static_cast<unsigned>(getpid())) > 0;
    if (fclose(fp) != 0) written = false;
    if (!written) return QLIBC_FAIL(QLIBC_E_WRITE);
    return 0;
}
