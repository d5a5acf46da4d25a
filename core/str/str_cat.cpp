/*
 * Appends a text to a heap string whose pointer and size the caller keeps, growing the block when
 * needed; on failure both stay as they were. sz must not point into that block, since realloc may
 * move it before the copy.
 */
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"

int QLIBCStrCat(char **pszBuf, int *pcbBuf, const char *sz) {
    if (!QLIBC_CHECK_ARG(pszBuf != nullptr, "((void *)0) != pszBuf")) return -1;
    if (!QLIBC_CHECK_ARG(pcbBuf != nullptr, "((void *)0) != pcbBuf")) return -1;
    if (sz == nullptr || *sz == '\0') return 0;
    size_t n = strlen(sz);
    if (n >= static_cast<size_t>(INT_MAX) - 1024) return QLIBC_FAIL(QLIBC_E_NOMEM);
    if (*pszBuf == nullptr || *pcbBuf <= 0) {
        size_t cb = n > 1022 ? n + 1 : 1024;
        // realloc, not malloc: a block recorded with size 0 is still the caller's.
        char *p = static_cast<char *>(realloc(*pszBuf, cb));
        if (p == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
        memset(p, 0, cb);
        *pszBuf = p;
        *pcbBuf = static_cast<int>(cb);
    }
    size_t cbSize = static_cast<size_t>(*pcbBuf);
    // Bounded by the block: without a NUL in it, len is cbSize and the block grows.
    size_t len = strnlen(*pszBuf, cbSize);
    if (len + n + 1 > cbSize) {
        // Grow by at least 1024 to spare later calls a realloc: with 1024 bytes, 1020 used and 10
        // to add, 1031 are needed and the block becomes 2048.
        size_t cbNew = cbSize + (n + 1 > 1024 ? n + 1 : 1024);
        if (cbNew > static_cast<size_t>(INT_MAX)) return QLIBC_FAIL(QLIBC_E_NOMEM);
        char *p = static_cast<char *>(realloc(*pszBuf, cbNew));
        if (p == nullptr) return QLIBC_FAIL(QLIBC_E_NOMEM);
        *pszBuf = p;
        *pcbBuf = static_cast<int>(cbNew);
    }
    memcpy(*pszBuf + len, sz, n + 1);
    return 0;
}
