/*
 * Hands kind, level, text and user to HALogMessageSend through CallEntry.
 */
#include "storage/ha/ha_internal.h"

int HALibLogMessageSend(int kind, int level, const char *szText, const char *szUser) {
    return drav::ha::CallEntry("HALogMessageSend", -1, kind, level, szText, szUser);
}
