#include <cstdio>
#include <unistd.h>

#include "core/cxx/log.h"

int QLIBCErrLogSet(const char *szPath, const char *szText) {
    if (szPath == nullptr || szText == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    FILE *fp = fopen(szPath, "a+e");
    if (fp == nullptr) return QLIBC_FAIL(QLIBC_E_OPEN);
    // The text is written as it stands, never as a format. A buffered write only
    // fails for certain at the flush, so a failed flush counts as a failed write.
    if (fputs(szText, fp) == EOF || fputc('\n', fp) == EOF || fflush(fp) == EOF) {
        QLIBC_ERR(QLIBC_E_WRITE);
        (void)fclose(fp);
        return -1;
    }
    (void)fsync(fileno(fp));
    (void)fclose(fp);
    return 0;
}
