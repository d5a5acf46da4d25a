/*
 * Formats into a new heap string that the caller must free.
 */
#include <cstdlib>

#include "core/cxx/log.h"
#include "core/str/str_internal.h"

char *QLIBCStrGet(const char *szFormat, ...) {
    if (!QLIBC_CHECK_ARG(szFormat != nullptr, "NULL != format")) return nullptr;
    int cb = qlibc::str::kFormatFirstBlock;
    char *sz = static_cast<char *>(malloc(static_cast<size_t>(cb)));
    if (sz == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    va_list ap;
    va_start(ap, szFormat);
    // This may put another block in sz, and has already freed it when it returns -1.
    int n = qlibc::str::FormatInto(&sz, &cb, szFormat, ap);
    va_end(ap);
    return n < 0 ? nullptr : sz;
}
