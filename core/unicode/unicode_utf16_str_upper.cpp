/*
 * Upper-cases a NUL-terminated UTF-16 text into the caller's heap buffer, enlarging that buffer
 * when the result and its NUL do not fit.
 */
#include <unicode/ustring.h>

#include <climits>
#include <cstdlib>

#include "core/cxx/log.h"
#include "core/unicode/unicode_internal.h"

// *ppDest must come from malloc, since realloc may move it, and src must not lie inside it.
// Returns the length without the NUL.
int QLIBCUnicodeUTF16StrUpper(const UChar *src, UChar **ppDest, int cchDest) {
    if (!QLIBC_CHECK_ARG(src != nullptr, "((void *)0) != src")) return -1;
    if (!QLIBC_CHECK_ARG(ppDest != nullptr, "((void *)0) != ppDest")) return -1;
    if (!QLIBC_CHECK_ARG(*ppDest != nullptr, "((void *)0) != *ppDest")) return -1;
    if (!QLIBC_CHECK_ARG(cchDest > 0, "0 < cchDest")) return -1;
    const char *szLocale = qlibc::unicode::CurrentLocale();
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = u_strToUpper(*ppDest, cchDest, src, -1, szLocale, &status);
    // A result that fills the buffer exactly has no room for its NUL: grow for that too.
    if (U_FAILURE(status) && status != U_BUFFER_OVERFLOW_ERROR) return QLIBC_FAIL(QLIBC_E_UNICODE);
    // With cchDest 4, a result of 4 units is no ICU error but lacks its NUL, so it goes on to grow
    // to 5.
    if (n < cchDest) return n;
    if (n == INT_MAX) return QLIBC_FAIL(QLIBC_E_NOMEM);
    auto *p = static_cast<UChar *>(realloc(*ppDest, (static_cast<size_t>(n) + 1) * sizeof(UChar)));
    if (p == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    *ppDest = p;
    status = U_ZERO_ERROR;
    n = u_strToUpper(p, n + 1, src, -1, szLocale, &status);
    if (U_FAILURE(status)) return QLIBC_FAIL(QLIBC_E_UNICODE);
    return n;
}
