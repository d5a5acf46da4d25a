/*
 * Answers 1 or 0 for "supportraid", kept in g_supportRaid after the first call.
 */
#include "core/info/info_internal.h"

int QLIBCINFOSupportRaid(void) {
    return qlibc::info::AskDefaultsOnce(&qlibc::info::g_supportRaid, "supportraid");
}
