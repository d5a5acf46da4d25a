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
    const std::string_view word = qlibc::TrimQuoted({szIn, n});
    memmove(szOut, word.data(), word.size());
    szOut[word.size()] = '\0';
    return static_cast<int>(word.size());
}
