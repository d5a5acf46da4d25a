/*
 * Answers 1 or 0 for "supportraidgroup", kept in its own cache g_supportRaidGroup.
 */
#include "core/info/info_internal.h"

int QLIBCINFOSupportRaidGroup(void) {
    return qlibc::info::AskDefaultsOnce(&qlibc::info::g_supportRaidGroup, "supportraidgroup");
}
