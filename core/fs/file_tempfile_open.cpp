/*
 * Creates a temporary file and returns it as a write stream the caller closes. mkostemp writes the
 * chosen name into szTemplate, which therefore must be writable.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/cxx/log.h"

FILE *QLIBCFileTempfileOpen(char *szTemplate) {
    if (szTemplate == nullptr) return QLIBC_FAIL_AS(QLIBC_E_PARAM, nullptr);
    int fd = mkostemp(szTemplate, O_CLOEXEC);
    if (fd < 0) return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
    FILE *fp = fdopen(fd, "we");
    if (fp == nullptr) {
        QLIBC_ERR(QLIBC_E_OPEN);
        (void)close(fd);
        (void)unlink(szTemplate);
        return nullptr;
    }
    return fp;
}
