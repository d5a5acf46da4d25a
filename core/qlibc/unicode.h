/* Unicode case and caseless collation of UTF-8 text, through ICU (root locale). */
#ifndef QLIBC_UNICODE_H
#define QLIBC_UNICODE_H

#include <unicode/utypes.h>
#include <unicode/ucol.h>

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* 1 and the current locale's name; -1 with 0x2000 when it is not a supported one.
 * pForce non-NULL checks the name again. */
int QLIBCUnicodeGetLocale(const void *pForce, const char **pszLocale);
/* The process-wide collator of the current locale; NULL with 0x2000 or 0x0900. */
UCollator *QLIBCUnicodeOpenCollator(void);
/* Upper-cases a NUL-ended UTF-16 string into *ppDest (cchDest units, above 0;
 * reallocated to fit); the result's length in units, or -1. */
int QLIBCUnicodeUTF16StrUpper(const UChar *src, UChar **ppDest, int cchDest);
/* The byte length of the upper-cased text; written to szOut only when it fits
 * with its NUL (else szOut gets ""); cbOut 0 allows a NULL szOut. -1 on failure. */
int QLIBCUnicodeUTF8StrUpper(const char *sz, char *szOut, int cbOut);
int QLIBCUnicodeUTF8StrCountChar(const char *sz);
/* -1, 0 or 1 ignoring case; -2 on failure. */
int QLIBCUnicodeUTF8StrCaseCmp(const char *sz1, const char *sz2);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_UNICODE_H */
