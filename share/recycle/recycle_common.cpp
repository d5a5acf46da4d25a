/*
 * Changes one status bit of a share by reading its record, altering it and storing it back.
 */
#include "drav/share_owners.h"
#include "share/recycle/recycle_internal.h"

namespace drav::recycle {

int ShareStatusBitSet(const char *szShare, unsigned bit, bool on, bool onlyWhenChanged) {
    DRAVSHARE *pRaw = nullptr;
    int rc = DRAVShareGet(szShare, &pRaw);
    drav::SharePtr share(pRaw);
    if (rc != 0) return -1;
    // The != 0 makes a bool of the masked bit, so any bit position compares with on.
    if (onlyWhenChanged && ((share->status & bit) != 0) == on) return 0;
    if (on)
        share->status |= bit;
    else
        share->status &= ~bit;
    return DRAVShareSet(share->szName, share.get(), nullptr);
}

}  // namespace drav::recycle
