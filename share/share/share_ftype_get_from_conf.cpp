/*
 * Maps the two texts of a share section to one access type; the compare is exact, so "Yes" matches
 * nothing.
 */
#include <cstring>

#include "share/share/share_internal.h"
#include "share/share_errors.h"

int ShareFTypeGetFromConf(const char *szGuestOk, const char *szWriteable) {
    if (szGuestOk == nullptr || szWriteable == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    bool guest = strcmp(szGuestOk, "yes") == 0;
    if (guest && strcmp(szWriteable, "yes") == 0) return DRAV_SHARE_FTYPE_RW;
    if (guest && strcmp(szWriteable, "no") == 0) return DRAV_SHARE_FTYPE_RO;
    // Guest "no" with writeable "yes" is no type and fails below.
    if (strcmp(szGuestOk, "no") == 0 && strcmp(szWriteable, "no") == 0) return DRAV_SHARE_FTYPE_NA;
    return QLIBC_FAIL(drav::share::kErrFTypePair);
}
