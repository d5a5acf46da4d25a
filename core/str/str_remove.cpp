/*
 * Removes the first occurrence of szPart by replacing it with nothing.
 */
#include "core/qlibc.h"

int QLIBCStrRemove(char *sz, const char *szPart, char *szOut, int cbOut) {
    return QLIBCStrReplace(sz, szPart, "", szOut, cbOut);
}
