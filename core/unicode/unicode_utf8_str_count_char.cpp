#include <unicode/ustring.h>

#include "core/cxx/log.h"
#include "core/unicode/unicode_internal.h"

int QLIBCUnicodeUTF8StrCountChar(const char *sz) {
    if (!QLIBC_CHECK_ARG(sz != nullptr, "((void *)0) != szSrc")) return -1;
    qlibc::unicode::U16Buf u16;
    if (!qlibc::unicode::FromUTF8(sz, &u16)) return -1;
    return u_countChar32(u16.Data(), u16.Length());
}
