#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"

FILE *QLIBCFileTempfileOpen(char *szTemplate) {
    if (szTemplate == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    qlibc::Fd fd(mkostemp(szTemplate, O_CLOEXEC));
    if (!fd.Ok()) return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
    FILE *fp = fdopen(fd.Get(), "we");
    if (fp == nullptr) {
        QLIBC_ERR(QLIBC_E_OPEN);
        (void)unlink(szTemplate);
        return nullptr;
    }
    (void)fd.Release();  // the caller's stream closes it
    return fp;
}
