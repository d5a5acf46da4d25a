/*
 * Formats into a heap block, growing it to the length vsnprintf reports and formatting again until
 * the text fits.
 */
#include <cstdio>
#include <cstdlib>
#include <climits>

#include "core/cxx/log.h"
#include "core/str/str_internal.h"

namespace qlibc::str {

int FormatInto(char **pszBuf, int *pcbBuf, const char *szFormat, va_list ap) {
    for (;;) {
        va_list pass;
        // vsnprintf uses up the list it is given, so each pass needs its own copy.
        va_copy(pass, ap);
        int n = vsnprintf(*pszBuf, static_cast<size_t>(*pcbBuf), szFormat, pass);
        va_end(pass);
        if (n < 0) {
            QLIBC_ERR(QLIBC_E_FORMAT);
            free(*pszBuf);
            *pszBuf = nullptr;
            return -1;
        }
        // n leaves out the NUL: 255 characters fit in 256 bytes, while 256 need a block of 257 and
        // a second pass.
        if (n < *pcbBuf) return n;
        // n + 1 would overflow an int.
        if (n == INT_MAX) {
            QLIBC_ERR(QLIBC_E_NOMEM);
            free(*pszBuf);
            *pszBuf = nullptr;
            return -1;
        }
        // QLIBCRealloc frees the block when it fails, so nothing leaks.
        *pszBuf = static_cast<char *>(QLIBCRealloc(*pszBuf, n + 1));
        if (*pszBuf == nullptr) return -1;
        *pcbBuf = n + 1;
    }
}

}  // namespace qlibc::str
