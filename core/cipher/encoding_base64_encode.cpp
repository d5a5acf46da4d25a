/*
 * Writes base64 text, four characters for each three source bytes, into a buffer zeroed
 * beforehand, which is what terminates the text.
 */
#include <cstring>

#include "core/cxx/log.h"

int DRAVEncodingBase64Encode(const void *pSrc, int cbSrc, char *szOut, int cbOut, int unused,
                             int fStopAtNul) {
    (void)unused;
    if (pSrc == nullptr || szOut == nullptr) return 0;
    if (cbOut <= 0) return QLIBC_FAIL_AS(QLIBC_E_BUFFER, 0);
    memset(szOut, 0, static_cast<size_t>(cbOut));
    const auto *src = static_cast<const unsigned char *>(pSrc);
    int out = 0;
    // Six source bytes need a cbOut of 9: at the second group out is 4, and 4 + 5 must fit. A
    // cbSrc of 0 gives an empty text and success.
    for (int i = 0; i < cbSrc; i += 3) {
        if (fStopAtNul && src[i] == '\0') break;
        // Room for the group's four characters and the terminating NUL. Stopping
        // short is a failure: a truncated text would decode to other bytes.
        if (out + 5 > cbOut) return QLIBC_FAIL_AS(QLIBC_E_BUFFER, 0);
        int left = cbSrc - i;
        unsigned v = static_cast<unsigned>(src[i]) << 16;
        if (left > 1) v |= static_cast<unsigned>(src[i + 1]) << 8;
        if (left > 2) v |= src[i + 2];
        szOut[out++] = Base64EncodeChar(static_cast<int>(v >> 18) & 0x3F);
        szOut[out++] = Base64EncodeChar(static_cast<int>(v >> 12) & 0x3F);
        // One byte left ends in two '=', two bytes in one; the absent bytes stay zero bits in v.
        szOut[out++] = left > 1 ? Base64EncodeChar(static_cast<int>(v >> 6) & 0x3F) : '=';
        szOut[out++] = left > 2 ? Base64EncodeChar(static_cast<int>(v) & 0x3F) : '=';
    }
    return 1;
}
