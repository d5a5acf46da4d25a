#include <cstdio>
#include <unistd.h>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/err/err_internal.h"

int QLIBCErrLogSet(const char *szPath, const char *szText) {
    if (szPath == nullptr || szText == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    const qlibc::FilePtr fp(qlibc::err::OpenLog(szPath, false));
    if (fp == nullptr) return QLIBC_FAIL(QLIBC_E_OPEN);
    // The text is written as it stands, never as a format. A buffered write only
    // fails for certain at the flush, so a failed flush counts as a failed write.
    if (fputs(szText, fp.get()) == EOF || fputc('\n', fp.get()) == EOF || fflush(fp.get()) == EOF)
        return QLIBC_FAIL(QLIBC_E_WRITE);
    (void)fsync(fileno(fp.get()));
    return 0;
}
