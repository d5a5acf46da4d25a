#include <cstring>

#include "core/cxx/log.h"
#include "core/cxx/text.h"
#include "core/str/str_internal.h"

int QLIBCStrTrimSpace(char *szIn, char *szOut) {
    if (!QLIBC_CHECK_ARG(szIn != nullptr, "((void *)0) != szIn")) return -1;
    size_t n = strlen(szIn);
    // An output that starts later inside the input would be overwritten before it is read.
    if (!QLIBC_CHECK_ARG(szOut == nullptr || szOut <= szIn || szOut > szIn + n,
                         "szOut <= szIn || szOut > szIn + strlen(szIn)"))
        return -1;
    if (szOut == nullptr) szOut = szIn;
    const std::string_view word = qlibc::TrimBlanks({szIn, n});
    size_t b = static_cast<size_t>(word.data() - szIn), e = b + word.size();
    if (e - b >= 2 && szIn[b] == '"' && szIn[e - 1] == '"') {
        ++b;
        --e;
    }
    memmove(szOut, szIn + b, e - b);
    szOut[e - b] = '\0';
    return static_cast<int>(e - b);
}
