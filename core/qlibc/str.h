/* Byte-string operations and the growth of heap buffers. */
#ifndef QLIBC_STR_H
#define QLIBC_STR_H

#include "list.h"

/* The C API: what the shared library exports. */
#pragma GCC visibility push(default)
#ifdef __cplusplus
extern "C" {
#endif

/* Lower-cases (C locale) into szOut, or in place when szOut is NULL; returns the result. */
char *QLIBCStrCaseLower(char *szIn, int unused, char *szOut, int cbOut);
/* Appends sz to the growable buffer (*pszBuf, *pcbBuf); 0, or -1. */
int QLIBCStrCat(char **pszBuf, int *pcbBuf, const char *sz);
/* A new heap string formatted with printf rules; free it with QLIBCStrFree. */
char *QLIBCStrGet(const char *szFormat, ...) __attribute__((format(printf, 1, 2)));
/* Formats into the growable buffer szBuf of *pcbBuf bytes (a new block when szBuf
 * is NULL) and returns it, possibly moved; stores the size and the length when asked. */
char *QLIBCStrSet(char *szBuf, int *pcbBuf, int *pcbLen, const char *szFormat, ...)
    __attribute__((format(printf, 4, 5)));
void QLIBCStrFree(char *sz);
/* Replaces the first szOld by szNew into szOut, or in place when szOut is NULL;
 * cbOut is the room of the buffer written. 1 replaced, 0 absent, -1 on failure. */
int QLIBCStrReplace(char *sz, const char *szOld, const char *szNew, char *szOut, int cbOut);
int QLIBCStrRemove(char *sz, const char *szPart, char *szOut, int cbOut);
/* Trims blanks and then one pair of enclosing double quotes; the result's length, or -1. */
int QLIBCStrTrimSpace(char *szIn, char *szOut);
/* Pushes every field (QLIBCStrSep) or every non-empty field (QLIBCStrTok); their number, or -1. */
int QLIBCStrSep(const char *sz, const char *szDelim, QLIBSZLIST **ppList);
int QLIBCStrTok(const char *sz, const char *szDelim, QLIBSZLIST **ppList);
char *QLIBCStrTokNext(char **pszCursor, const char *szDelim);
/* Pushes the trimmed key and value of "key=value"; 0, or -1. */
int QLIBCStrSepPair(const char *sz, QLIBSZLIST **ppList);
int QLIBCStrDecodeColon(const char *szIn, char *szOut, int cbOut);
int QLIBCStrEscapeAll(const char *szIn, char *szOut, int cbOut);
/* Makes the block *ppData of recorded size *pcbAlloc at least cbNeed bytes; 0, or -1.
 * On a failed enlargement *ppData is NULL: the old block is gone. */
int QLIBCCheckAndRealloc(void **ppData, int *pcbAlloc, int cbNeed);
/* malloc for NULL, else realloc; size 0 or a failure frees the block and gives NULL. */
void *QLIBCRealloc(void *p, int cbSize);

#ifdef __cplusplus
}
#endif
#pragma GCC visibility pop

#endif /* QLIBC_STR_H */
