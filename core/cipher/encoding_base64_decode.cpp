/*
 * Turns base64 text into bytes, four characters to three bytes, and stops at the first bad
 * character, misplaced padding or full buffer. *pcbOut brings the room in and takes the number of
 * bytes written out, on failure too.
 */
#include "core/cipher/cipher_internal.h"
#include "core/cxx/log.h"

using qlibc::cipher::Base64Value;

int DRAVEncodingBase64Decode(const char *szSrc, int cbSrc, void *pOut, int *pcbOut) {
    if (pcbOut == nullptr) return 0;
    if (szSrc == nullptr || pOut == nullptr) {
        *pcbOut = 0;
        return 0;
    }
    auto *out = static_cast<unsigned char *>(pOut);
    const auto *src = reinterpret_cast<const unsigned char *>(szSrc);
    int room = *pcbOut;
    int n = 0;
    int i = 0;
    auto emit = [&](unsigned v) {
        if (n >= room) return false;
        out[n++] = static_cast<unsigned char>(v);
        return true;
    };
    while (cbSrc - i > 1) {
        int left = cbSrc - i;
        int c0 = Base64Value(src[i]);
        int c1 = Base64Value(src[i + 1]);
        // Six bits of c0 and the top two of c1: values 16 and 16 give 64 | 1 = 65.
        if (c0 < 0 || c1 < 0 || !emit(static_cast<unsigned>(c0 << 2 | c1 >> 4))) break;
        if (left == 2) break;
        if (src[i + 2] == '=') {
            // Padding only closes the last group, and only as "==".
            if (left != 4 || src[i + 3] != '=') break;
            i += 4;
            break;
        }
        int c2 = Base64Value(src[i + 2]);
        if (c2 < 0 || !emit(static_cast<unsigned>((c1 & 0x0F) << 4 | c2 >> 2))) break;
        if (left == 3) break;
        if (src[i + 3] == '=') {
            if (left != 4) break;
            i += 4;
            break;
        }
        int c3 = Base64Value(src[i + 3]);
        if (c3 < 0 || !emit(static_cast<unsigned>((c2 & 0x03) << 6 | c3))) break;
        i += 4;
    }
    *pcbOut = n;
    // i moves only past a complete group, so a tail without padding leaves its bytes in pOut yet
    // returns 0.
    return i == cbSrc ? 1 : 0;
}
