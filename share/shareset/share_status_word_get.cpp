/*
 * Puts one word for the low four status bits into the caller's buffer.
 */
#include <cstdio>

#include "core/cxx/fixed.h"
#include "share/shareset/shareset_internal.h"

int ShareStatusWordGet(unsigned int status, char *szBuf, int cbBuf) {
    if (szBuf == nullptr || cbBuf <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    const char *word = "normal";
    // Encrypted with locked gives "encrypt", encrypted alone "decrypt"; "other" covers values
    // without the encrypted bit.
    if ((status & 0xF) != 0)
        word = (status & DRAV_SHARE_ENCRYPTED) == 0 ? "other"
               : (status & DRAV_SHARE_LOCKED) != 0  ? "encrypt"
                                                    : "decrypt";
    const int room = cbBuf < 32 ? cbBuf : 32;
    (void)qlibc::CopyCut(szBuf, room, word);
    return 0;
}
