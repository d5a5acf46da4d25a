/*
 * Copies the text between the first '[' and the last ']' within the buffer: "[a]b]" gives "a]b".
 */
#include <cstring>

#include "share/share/share_internal.h"

int ShareParseSectionName(const char *szLine, char *szBuf, int cbBuf) {
    if (szLine == nullptr || szBuf == nullptr || cbBuf <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *open = strchr(szLine, '[');
    const char *from = open != nullptr ? open + 1 : szLine;
    // A longer name is cut to cbBuf - 1 bytes and still returns 0.
    size_t n = strnlen(from, static_cast<size_t>(cbBuf) - 1);
    memcpy(szBuf, from, n);
    szBuf[n] = '\0';
    if (char *close = strrchr(szBuf, ']'); close != nullptr) *close = '\0';
    return 0;
}
