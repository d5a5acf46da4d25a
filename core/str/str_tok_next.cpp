/*
 * Hands out the next non-empty field at each call, cutting the caller's text in place and moving
 * its cursor on.
 */
#include <cstring>

#include "core/qlibc.h"

char *QLIBCStrTokNext(char **pszCursor, const char *szDelim) {
    if (pszCursor == nullptr || szDelim == nullptr) return nullptr;
    while (*pszCursor != nullptr) {
        char *pField = strsep(pszCursor, szDelim);
        if (*pField != '\0') return pField;
    }
    return nullptr;
}
