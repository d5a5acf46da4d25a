#include <strings.h>

#include "share/recycle/recycle_internal.h"

int DRAVShareRecycleStatusSet(const char *szShare, int on) {
    if (!QLIBC_CHECK_ARG(szShare != nullptr, "((void *)0) != szShare")) return -1;
    // The users' home share has no section: its bin is a system setting.
    if (strcasecmp(szShare, "home") == 0) return HomeShareRecycleStatusSet(on);
    return drav::recycle::ShareStatusBitSet(szShare, DRAV_SHARE_RECYCLE_BIN, on == 1, false);
}
