/*
 * Converts single characters of the standard Base64 alphabet to their 6-bit values and back.
 */
#include "core/cipher/cipher_internal.h"
#include "core/cxx/log.h"

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}

char Base64EncodeChar(int value) {
    if (value < 0 || value > 63) return '\0';
    return kAlphabet[value];
}

namespace qlibc::cipher {

int Base64Value(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    // For example '7' gives 7 + 52 = 59, its index in kAlphabet.
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // The padding character '=' ends up here too.
    return -1;
}

}  // namespace qlibc::cipher
