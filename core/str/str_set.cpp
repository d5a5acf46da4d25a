/*
 * Formats into the caller's heap block, or a new one when szBuf is NULL, and returns the block
 * that the caller must use from then on, as the old one may have moved.
 */
#include <cstdlib>

#include "core/cxx/log.h"
#include "core/str/str_internal.h"

char *QLIBCStrSet(char *szBuf, int *pcbBuf, int *pcbLen, const char *szFormat, ...) {
    // On a bad argument the caller's buffer comes back untouched: it still owns it.
    if (!QLIBC_CHECK_ARG(szFormat != nullptr, "((void *)0) != format")) return szBuf;
    int cb = 0;
    if (szBuf == nullptr) {
        cb = qlibc::str::kFormatFirstBlock;
        szBuf = static_cast<char *>(malloc(static_cast<size_t>(cb)));
        if (szBuf == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    } else {
        if (!QLIBC_CHECK_ARG(pcbBuf != nullptr, "((void *)0) != pcbAlloc")) return szBuf;
        if (!QLIBC_CHECK_ARG(*pcbBuf > 0, "0 != *pcbAlloc")) return szBuf;
        cb = *pcbBuf;
    }
    va_list ap;
    va_start(ap, szFormat);
    // The arguments must not point into szBuf, which is overwritten while they are read.
    int n = qlibc::str::FormatInto(&szBuf, &cb, szFormat, ap);
    va_end(ap);
    // FormatInto has freed the block, the caller's own included, and *pcbBuf still holds the old
    // size.
    if (n < 0) return nullptr;
    if (pcbBuf != nullptr) *pcbBuf = cb;
    if (pcbLen != nullptr) *pcbLen = n;
    return szBuf;
}
