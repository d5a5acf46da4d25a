/*
 * Turns access type bits into the "yes" or "no" pair that ShareFTypeGetFromConf reads back.
 */
#include "core/cxx/fixed.h"
#include "share/share/share_internal.h"

int ShareFTypeSetToConf(int fType, char *szGuestOk, char *szWriteable, int cbGuestOk,
                        int cbWriteable) {
    // Four bytes hold "yes" and its NUL.
    if (fType <= 0 || szGuestOk == nullptr || szWriteable == nullptr || cbGuestOk < 4 ||
        cbWriteable < 4)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *guest = nullptr;
    const char *writeable = nullptr;
    // The order ranks the bits: no access wins over read-write, and that over read-only. Neither
    // buffer is touched until a pair is chosen.
    if ((fType & DRAV_SHARE_FTYPE_NA) != 0)
        guest = "no", writeable = "no";
    else if ((fType & DRAV_SHARE_FTYPE_RW) != 0)
        guest = "yes", writeable = "yes";
    else if ((fType & DRAV_SHARE_FTYPE_RO) != 0)
        guest = "yes", writeable = "no";
    else
        return QLIBC_FAIL(DRAV_E_SHARE_FTYPE);
    qlibc::CopyCut(szGuestOk, static_cast<size_t>(cbGuestOk), guest);
    qlibc::CopyCut(szWriteable, static_cast<size_t>(cbWriteable), writeable);
    return 0;
}
