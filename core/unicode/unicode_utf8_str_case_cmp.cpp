#include "core/cxx/log.h"
#include "core/unicode/unicode_internal.h"

int QLIBCUnicodeUTF8StrCaseCmp(const char *sz1, const char *sz2) {
    if (!QLIBC_CHECK_ARG(sz1 != nullptr, "((void *)0) != szStr1")) return -2;
    if (!QLIBC_CHECK_ARG(sz2 != nullptr, "((void *)0) != szStr2")) return -2;
    if (QLIBCUnicodeOpenCollator() == nullptr) return -2;
    // Upper-casing first makes texts that differ only in case equal at every strength.
    qlibc::unicode::U16Buf up1, up2;
    if (!qlibc::unicode::UpperFromUTF8(sz1, &up1)) return -2;
    if (!qlibc::unicode::UpperFromUTF8(sz2, &up2)) return -2;
    return qlibc::unicode::Collate(up1, up2);
}
