/*
 * Sets or clears a share's admin-only bit, storing only on a change.
 */
#include <strings.h>

#include "share/recycle/recycle_internal.h"

int DRAVShareRecycleAdminOnlySet(const char *szShare, int on) {
    if (!QLIBC_CHECK_ARG(szShare != nullptr, "((void *)0) != szShare")) return -1;
    // For "home" nothing is stored, and the call still succeeds.
    if (strcasecmp(szShare, "home") == 0) return 0;
    return drav::recycle::ShareStatusBitSet(szShare, DRAV_SHARE_RECYCLE_ADMIN_ONLY, on == 1, true);
}
