/*
 * Upper-cases UTF-8 text into a caller's buffer, directly for ASCII that fits and otherwise by way
 * of UTF-16 and a temporary UTF-8 block. The block keeps a result that does not fit from being cut
 * off in the caller's buffer.
 */
#include <unicode/ustring.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/unicode/unicode_internal.h"

// Returns the full length without the NUL even when it does not fit, so cbOut 0 with a null szOut
// asks for the length alone. A return of cbOut or more means the text was not delivered.
int QLIBCUnicodeUTF8StrUpper(const char *sz, char *szOut, int cbOut) {
    if (!QLIBC_CHECK_ARG(sz != nullptr, "((void *)0) != szSrc")) return -1;
    if (!QLIBC_CHECK_ARG(cbOut >= 0, "0 <= cbOut")) return -1;
    if (!QLIBC_CHECK_ARG(szOut != nullptr || cbOut == 0, "((void *)0) != szOut || 0 == cbOut"))
        return -1;
    if (*sz == '\0') {
        if (cbOut > 0) *szOut = '\0';
        return 0;
    }
    // An ASCII text keeps its length: with room for it, no conversion.
    if (const size_t n = strlen(sz);
        n < static_cast<size_t>(cbOut) && qlibc::unicode::UpperAscii({sz, n}, szOut)) {
        szOut[n] = '\0';
        return static_cast<int>(n);
    }
    qlibc::unicode::U16Buf up;
    if (!qlibc::unicode::UpperFromUTF8(sz, &up)) return -1;
    // At most 3 bytes per unit; 6k+1 leaves the margin the conversion was given always.
    size_t cbUtf8 = 6 * static_cast<size_t>(up.Length()) + 1;
    if (cbUtf8 > static_cast<size_t>(INT32_MAX)) return QLIBC_FAIL(QLIBC_E_NOMEM);
    qlibc::MallocPtr<char> utf8(static_cast<char *>(malloc(cbUtf8)));
    if (utf8 == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
    UErrorCode status = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8(utf8.get(), static_cast<int32_t>(cbUtf8), &len, up.Data(), up.Length(), &status);
    if (U_FAILURE(status)) return QLIBC_FAIL(QLIBC_E_UNICODE);
    // Strictly less leaves room for the NUL: 5 bytes into cbOut 5 give an empty string and return
    // 5.
    if (len < cbOut)
        memcpy(szOut, utf8.get(), static_cast<size_t>(len) + 1);
    else if (cbOut > 0)
        *szOut = '\0';
    return len;
}
