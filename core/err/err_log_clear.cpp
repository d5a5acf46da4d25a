#include <cstdio>
#include <unistd.h>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/err/err_internal.h"

void QLIBCErrLogClear(const char *szPath) {
    if (szPath == nullptr) return;
    // Silent by contract: a log that cannot be emptied must not fail its caller.
    const qlibc::FilePtr fp(qlibc::err::OpenLog(szPath, true));
    if (fp == nullptr) return;
    (void)fflush(fp.get());
    (void)fsync(fileno(fp.get()));
}
