#include "core/cxx/log.h"
#include "core/unicode/unicode_internal.h"

int QLIBCUnicodeUTF8StrCaseCmp(const char *sz1, const char *sz2) {
    if (!QLIBC_CHECK_ARG(sz1 != nullptr, "((void *)0) != szStr1")) return -2;
    if (!QLIBC_CHECK_ARG(sz2 != nullptr, "((void *)0) != szStr2")) return -2;
    if (qlibc::unicode::Collator() == nullptr) return -2;
    // Names are mostly ASCII: only what the ASCII bytes cannot decide goes to ICU.
    size_t from = 0;
    int c = qlibc::unicode::AsciiCaseCmp(sz1, sz2, false, &from);
    if (c != qlibc::unicode::kUndecided) return c;
    return qlibc::unicode::CaseCmpICU(sz1 + from, sz2 + from);
}
