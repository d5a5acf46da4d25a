#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/internal.h"

FILE *QLIBCFileTempfileOpen(char *szTemplate) {
    if (szTemplate == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return nullptr;
    }
    int fd = mkostemp(szTemplate, O_CLOEXEC);
    if (fd < 0) {
        QLIBC_ERR(QLIBC_E_OPEN);
        return nullptr;
    }
    FILE *fp = fdopen(fd, "we");
    if (fp == nullptr) {
        QLIBC_ERR(QLIBC_E_OPEN);
        (void)close(fd);
        (void)unlink(szTemplate);
        return nullptr;
    }
    return fp;
}
