#include <cstring>

#include "core/cxx/log.h"
#include "core/str/str_internal.h"

int QLIBCStrTrimSpace(char *szIn, char *szOut) {
    if (!QLIBC_CHECK_ARG(szIn != nullptr, "((void *)0) != szIn")) return -1;
    size_t n = strlen(szIn);
    // An output that starts later inside the input would be overwritten before it is read.
    if (!QLIBC_CHECK_ARG(szOut == nullptr || szOut <= szIn || szOut > szIn + n,
                         "szOut <= szIn || szOut > szIn + strlen(szIn)"))
        return -1;
    if (szOut == nullptr) szOut = szIn;
    size_t b = 0, e = n;
    while (b < e && qlibc::str::IsBlank(szIn[b])) ++b;
    while (e > b && qlibc::str::IsBlank(szIn[e - 1])) --e;
    if (e - b >= 2 && szIn[b] == '"' && szIn[e - 1] == '"') {
        ++b;
        --e;
    }
    memmove(szOut, szIn + b, e - b);
    szOut[e - b] = '\0';
    return static_cast<int>(e - b);
}
