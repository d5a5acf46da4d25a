/*
 * Decodes a text in which ";," stands for a colon and ";;" for a semicolon, and returns the
 * decoded length.
 */
#include <cstring>

#include "core/cxx/log.h"

int QLIBCStrDecodeColon(const char *szIn, char *szOut, int cbOut) {
    if (!QLIBC_CHECK_ARG(szIn != nullptr, "((void *)0) != szIn")) return -1;
    if (!QLIBC_CHECK_ARG(szOut != nullptr, "((void *)0) != szOut")) return -1;
    if (!QLIBC_CHECK_ARG(szOut != szIn, "szOut != szIn")) return -1;
    size_t n = strlen(szIn);
    // Decoding never lengthens the text, so room for the input is enough; it is asked for even
    // when the result is shorter.
    if (cbOut < 0 || static_cast<size_t>(cbOut) < n + 1) return QLIBC_FAIL(QLIBC_E_BUFFER);
    size_t o = 0;
    for (size_t i = 0; i < n; ++i) {
        if (szIn[i] != ';') {
            szOut[o++] = szIn[i];
            continue;
        }
        // For a ';' at the very end this reads the NUL, which ends the value.
        if (szIn[i + 1] == ',')
            szOut[o++] = ':';
        else if (szIn[i + 1] == ';')
            szOut[o++] = ';';
        else
            break;  // any other escape ends the value
        ++i;
    }
    szOut[o] = '\0';
    return static_cast<int>(o);
}
