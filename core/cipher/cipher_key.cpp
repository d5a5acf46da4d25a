#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/cipher/cipher_internal.h"
#include "core/cxx/fixed.h"
#include "core/cxx/log.h"

namespace qlibc::cipher {
namespace {

struct KeyDefaults {
    const char *textKey;
    const char *saltKey;
    const char *stateKey;
    const char *text;  // DES crypt reads its first 8 characters
    const char *salt;  // two characters of [./0-9A-Za-z]
    int32_t state;     // mixed with the key text, whose last byte is 0: it has no effect
                       // on the tables, but stays a setting of the stored format
};

// The built-in key material, indexed by KeyUse.
constexpr KeyDefaults kDefaults[] = {
    {"string_cipher_text", "string_cipher_salt", "string_cipher_state", "Kv7s!pwd", "kP",
     0x2c9e4b13},
    {"bdb_cipher_text", "bdb_cipher_salt", "bdb_cipher_state", "Kv7c@dbv", "bC", 0x61d3a857},
};

// The value of szKey in the key file: 1 found, 0 absent or empty, -1 when the
// file cannot be read or the value is too long (logged, code recorded).
int SettingRead(const char *szKey, char *szOut, size_t cbOut) {
    int r = QLIBCFileGetKeyValue(kKeyFile, szKey, szOut, static_cast<int>(cbOut), 0);
    if (r > 0) return 1;
    if (r == 0) return 0;
    QLIBC_LOG(LOG_ERR, "cannot read %s from %s " QLIBC_ERR_STATE_FMT, szKey, kKeyFile,
              QLIBC_ERR_STATE_ARGS);
    return -1;
}

bool SaltIsValid(const char *s) {
    auto ok = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '/';
    };
    return strlen(s) == 2 && ok(s[0]) && ok(s[1]);
}

bool Malformed(const char *szKey) {
    QLIBC_LOG(LOG_ERR, "%s in %s is malformed", szKey, kKeyFile);
    return QLIBC_FAIL_AS(QLIBC_E_BADTEXT, false);
}

// The defaults, each replaced by its line in the key file.
bool ReadFromFile(const KeyDefaults &d, char *szText, size_t cbText, char szSalt[3],
                  int32_t *pState) {
    int r = SettingRead(d.textKey, szText, cbText);
    if (r < 0) return false;
    if (r == 0) qlibc::CopyCut(szText, cbText, d.text);

    char buf[64];
    r = SettingRead(d.saltKey, buf, sizeof(buf));
    if (r < 0) return false;
    if (r == 0) qlibc::CopyCut(buf, d.salt);
    if (!SaltIsValid(buf)) return Malformed(d.saltKey);
    memcpy(szSalt, buf, 3);

    *pState = d.state;
    r = SettingRead(d.stateKey, buf, sizeof(buf));
    if (r < 0) return false;
    if (r > 0) {
        // Decimal, or hexadecimal with 0x; the 32 bits as the state.
        char *end = nullptr;
        errno = 0;
        long long v = strtoll(buf, &end, 0);
        if (errno != 0 || end == buf || *end != '\0' || v < INT32_MIN || v > UINT32_MAX)
            return Malformed(d.stateKey);
        *pState = static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    return true;
}

}  // namespace

bool KeyMaterialGet(KeyUse use, char *szText, size_t cbText, char szSalt[3], int32_t *pState) {
    const KeyDefaults &d = kDefaults[static_cast<int>(use)];
    struct stat st;
    if (stat(kKeyFile, &st) != 0 && errno == ENOENT) {
        qlibc::CopyCut(szText, cbText, d.text);
        memcpy(szSalt, d.salt, 3);
        *pState = d.state;
        return true;
    }
    // A key merely absent from the file records "not found": no failure of the caller's.
    const qlibc::SavedErr before;
    if (!ReadFromFile(d, szText, cbText, szSalt, pState)) return false;
    before.Restore();
    return true;
}

}  // namespace qlibc::cipher
