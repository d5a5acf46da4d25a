/*
 * Tests one share against a mask of kinds, returning 0 for a match and -1 otherwise. Kinds can
 * overlap: an encrypted, unlocked share on a USB volume fits the USB and UNLOCKED bits, but not
 * PLAIN.
 */
#include "share/sharedb/sharedb_internal.h"

int ShareDBEnumTypeMatched(const DRAVSHARE *pShare, int mask) {
    if (pShare == nullptr || mask < 1 || mask > DRAV_SHARE_ENUM_ALL)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    // The record held answers the USB and eSATA questions (no second lookup).
    const bool usb = drav::sharedb::IsUSBShare(pShare);
    const bool sata = drav::sharedb::IsSATAShare(pShare);
    const unsigned enc = pShare->status & (DRAV_SHARE_LOCKED | DRAV_SHARE_ENCRYPTED);
    const bool fits =
        ((mask & DRAV_SHARE_ENUM_PLAIN) && !usb && !sata && !(enc & DRAV_SHARE_ENCRYPTED)) ||
        ((mask & DRAV_SHARE_ENUM_USB) && usb) || ((mask & DRAV_SHARE_ENUM_SATA) && sata) ||
        ((mask & DRAV_SHARE_ENUM_LOCKED) && enc == 3) ||
        ((mask & DRAV_SHARE_ENUM_UNLOCKED) && enc == DRAV_SHARE_ENCRYPTED);
    return fits ? 0 : -1;
}
