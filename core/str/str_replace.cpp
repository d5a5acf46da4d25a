/*
 * Replaces the first occurrence of szOld, in sz itself or in szOut, and returns 1, or 0 when there
 * is none. An empty szOld is found at the start, so szNew goes in front.
 */
#include <cstring>

#include "core/cxx/log.h"

int QLIBCStrReplace(char *sz, const char *szOld, const char *szNew, char *szOut, int cbOut) {
    if (!QLIBC_CHECK_ARG(sz != nullptr, "((void *)0) != szStr")) return -1;
    if (!QLIBC_CHECK_ARG(szOld != nullptr, "((void *)0) != szOld")) return -1;
    if (!QLIBC_CHECK_ARG(szNew != nullptr, "((void *)0) != szNew")) return -1;
    size_t cbS = strlen(sz), cbO = strlen(szOld), cbN = strlen(szNew);
    // The room is tested before the search, whether or not a replacement follows.
    if (cbOut < 0 || static_cast<size_t>(cbOut) + cbO < cbS + cbN + 1)
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    const char *pHit = strstr(sz, szOld);
    bool fInPlace = szOut == nullptr || szOut == sz;
    if (pHit == nullptr) {
        if (!fInPlace) memmove(szOut, sz, cbS + 1);
        return 0;
    }
    size_t d = static_cast<size_t>(pHit - sz);
    // Replacing "b" in "abcd" gives d = 1 and a tail of 4 - 1 - 1 + 1 = 3 bytes.
    size_t cbTail = cbS - d - cbO + 1;  // with its NUL
    if (fInPlace) {
        // The tail moves first: a szNew longer than szOld would otherwise overwrite its start
        // before it is moved.
        memmove(sz + d + cbN, sz + d + cbO, cbTail);
        memmove(sz + d, szNew, cbN);
    } else {
        memmove(szOut, sz, d);
        memmove(szOut + d, szNew, cbN);
        memmove(szOut + d + cbN, sz + d + cbO, cbTail);
    }
    return 1;
}
