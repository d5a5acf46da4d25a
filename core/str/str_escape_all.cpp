#include <cstring>

#include "core/qlibc.h"

int QLIBCStrEscapeAll(const char *szIn, char *szOut, int cbOut) {
    if (szIn == nullptr || szOut == nullptr || cbOut <= 0) return -1;
    size_t n = strlen(szIn), cb = static_cast<size_t>(cbOut);
    // Write whole pairs while a pair and the NUL still fit, so that a short
    // buffer holds the part that fitted.
    size_t o = 0;
    for (size_t i = 0; i < n && o + 3 <= cb; ++i) {
        szOut[o++] = '\\';
        szOut[o++] = szIn[i];
    }
    szOut[o] = '\0';
    return o == 2 * n ? 0 : -1;
}
