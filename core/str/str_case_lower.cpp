/*
 * Lower-cases a text in place or into szOut, copying the NUL along with it.
 */
#include <cstring>

#include "core/cxx/log.h"

char *QLIBCStrCaseLower(char *szIn, int, char *szOut, int cbOut) {
    if (!QLIBC_CHECK_ARG(szIn != nullptr, "((void *)0) != szIn")) return nullptr;
    size_t n = strlen(szIn);
    // In place, cbOut is not looked at: the length never changes, so the text fits where it was.
    if (szOut == nullptr)
        szOut = szIn;
    else if (cbOut < 0 || static_cast<size_t>(cbOut) < n + 1)
        return QLIBC_FAIL_AS(QLIBC_E_BUFFER, nullptr);
    // The C locale's table: only A to Z change.
    for (size_t i = 0; i <= n; ++i) {
        char c = szIn[i];
        szOut[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return szOut;
}
