#include <crypt.h>
#include <cstring>
#include <utility>

#include "core/cipher/cipher_internal.h"
#include "core/cxx/log.h"

namespace qlibc::cipher {

namespace {

constexpr int kKeyLen = 13;
constexpr int32_t kStepFactor = 5;  // the step of the historical crypt(1) rotor
constexpr int32_t kModulus = 65521;

// Signed 32-bit arithmetic that wraps: the state must evolve exactly as in the
// format that stored data was written with.
int32_t Mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

void Setup(const char key[kKeyLen], int32_t state, Rotor *t) {
    int32_t s = state;
    for (int i = 0; i < kKeyLen; i++) s = Add(Mul(s, static_cast<int8_t>(key[i])), i);
    for (int i = 0; i < 256; i++) {
        t->r[i] = static_cast<uint8_t>(i);
        t->f[i] = 0;
    }
    for (int k = 255; k >= 0; k--) {
        s = Add(Mul(s, kStepFactor), static_cast<int8_t>(key[(255 - k) % kKeyLen]));
        int32_t r = s % kModulus;
        std::swap(t->r[k], t->r[(r & 0xFF) % (k + 1)]);
        // Entry 0 is always paired by the time k reaches it; the guard only keeps
        // the modulo below from ever dividing by zero.
        if (t->f[k] != 0 || k == 0) continue;
        int j = ((r >> 8) & 0xFF) % k;
        while (t->f[j] != 0) j = (j + 1) % k;
        t->f[k] = static_cast<uint8_t>(j);
        t->f[j] = static_cast<uint8_t>(k);
    }
    for (int x = 0; x < 256; x++) t->inv[t->r[x]] = static_cast<uint8_t>(x);
}

}  // namespace

bool RotorInit(KeyUse use, Rotor *rotor) {
    char text[256];
    char salt[3];
    int32_t state = 0;
    if (!KeyMaterialGet(use, text, sizeof(text), salt, &state)) return false;
    const char *hashed = crypt(text, salt);
    explicit_bzero(text, sizeof(text));
    // A refused salt or method gives NULL or a text beginning with '*'.
    if (hashed == nullptr || hashed[0] == '*' || strlen(hashed) < kKeyLen - 1) {
        QLIBC_LOG(LOG_ERR, "crypt failed, the cipher key cannot be derived");
        return QLIBC_FAIL_AS(QLIBC_E_SYSCALL, false);
    }
    char key[kKeyLen] = {};
    memcpy(key, hashed, kKeyLen - 1);
    Setup(key, state, rotor);
    explicit_bzero(key, sizeof(key));
    return true;
}

void RotorApply(const Rotor &t, const uint8_t *in, uint8_t *out, size_t n) {
    unsigned a = 0;
    unsigned b = 0;
    for (size_t i = 0; i < n; i++) {
        uint8_t x = t.r[(in[i] + a) & 0xFF];
        x = t.f[(x + b) & 0xFF];
        x = t.inv[(x - b) & 0xFF];
        out[i] = static_cast<uint8_t>(x - a);
        if (++a == 256) {
            a = 0;
            b = (b + 1) & 0xFF;
        }
    }
}

}  // namespace qlibc::cipher
