/*
 * Hands kind, level, text and user to HALogMessageWrite through CallEntry.
 */
#include "storage/ha/ha_internal.h"

int HALibLogMessageWrite(int kind, int level, const char *szText, const char *szUser) {
    return drav::ha::CallEntry("HALogMessageWrite", -1, kind, level, szText, szUser);
}
