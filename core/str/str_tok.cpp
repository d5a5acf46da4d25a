/*
 * Splits without empty fields, so a run of delimiters counts as one.
 */
#include "core/str/str_internal.h"

int QLIBCStrTok(const char *sz, const char *szDelim, QLIBSZLIST **ppList) {
    return qlibc::str::Split(sz, szDelim, ppList, false);
}
