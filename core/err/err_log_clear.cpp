#include <cstdio>
#include <unistd.h>

#include "core/cxx/log.h"

void QLIBCErrLogClear(const char *szPath) {
    if (szPath == nullptr) return;
    // Silent by contract: a log that cannot be emptied must not fail its caller.
    FILE *fp = fopen(szPath, "we");
    if (fp == nullptr) return;
    (void)fflush(fp);
    (void)fsync(fileno(fp));
    (void)fclose(fp);
}
