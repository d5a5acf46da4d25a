// The rotor cipher shared by the string cipher and the record database's value
// scrambler, and the one place where their key material is set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/cxx/keys.h"

namespace qlibc::cipher {

// The key material file (keys of the ciphers named in cipher_key.cpp).
inline constexpr const char *kKeyFile = qlibc::keys::kKeyMaterialFile;

enum class KeyUse { kString, kBdb };

// The three tables of one key: rotor, its inverse and the reflector.
struct Rotor {
    uint8_t r[256];
    uint8_t inv[256];
    uint8_t f[256];
};

// The key material of a use: the built-in values, each replaced by its line in
// kKeyFile when there is one. false (logged, code recorded) for a malformed file.
bool KeyMaterialGet(KeyUse use, char *szText, size_t cbText, char szSalt[3], int32_t *pState);

// Builds the tables of a use's key. false when the key cannot be derived (the
// setting is malformed or crypt() refuses it): logged, code recorded.
bool RotorInit(KeyUse use, Rotor *rotor);

// Transforms n bytes with the counters starting at 0; applying it twice gives
// the input back. in == out is allowed.
void RotorApply(const Rotor &rotor, const uint8_t *in, uint8_t *out, size_t n);

}  // namespace qlibc::cipher

namespace qlibc::cipher {

// The value of a Base64 character, or -1 for a byte outside the alphabet.
int Base64Value(unsigned char c);

}  // namespace qlibc::cipher
