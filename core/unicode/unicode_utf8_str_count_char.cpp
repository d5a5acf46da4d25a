/*
 * Counts the code points of a UTF-8 text, converting to UTF-16 only when a non-ASCII byte turns
 * up.
 */
#include <unicode/ustring.h>

#include <cstdint>

#include "core/cxx/log.h"
#include "core/unicode/unicode_internal.h"

int QLIBCUnicodeUTF8StrCountChar(const char *sz) {
    if (!QLIBC_CHECK_ARG(sz != nullptr, "((void *)0) != szSrc")) return -1;
    // ASCII: a character per byte.
    size_t n = 0;
    while (sz[n] != '\0' && static_cast<unsigned char>(sz[n]) < 0x80) ++n;
    // The same length limit as FromUTF8's, so an overlong ASCII text fails there.
    if (sz[n] == '\0' && n <= static_cast<size_t>(INT32_MAX / 2 - 1)) return static_cast<int>(n);
    qlibc::unicode::U16Buf u16;
    if (!qlibc::unicode::FromUTF8(sz, &u16)) return -1;
    return u_countChar32(u16.Data(), u16.Length());
}
