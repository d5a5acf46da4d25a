#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cipher_internal.h"
#include "core/internal.h"

namespace qlibc::cipher {
namespace {

struct KeyDefaults {
    const char *textKey;
    const char *saltKey;
    const char *stateKey;
    const char *text;  // DES crypt reads its first 8 characters
    const char *salt;  // two characters of [./0-9A-Za-z]
    int32_t state;  // mixed with the key text, whose last byte is 0: it has no effect
                    // on the tables, but stays a setting of the stored format
};

// The built-in key material, indexed by KeyUse.
constexpr KeyDefaults kDefaults[] = {
    {"string_cipher_text", "string_cipher_salt", "string_cipher_state", "Kv7s!pwd", "kP",
     0x2c9e4b13},
    {"bdb_cipher_text", "bdb_cipher_salt", "bdb_cipher_state", "Kv7c@dbv", "bC", 0x61d3a857},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The trimmed value of the first key="value" line of szKey in the key file:
// 1 found, 0 absent (also when there is no file), -1 unreadable or too long.
int SettingRead(const char *szKey, char *szOut, size_t cbOut) {
    FILE *fp = fopen(kKeyFile, "re");
    if (fp == nullptr) {
        if (errno == ENOENT) return 0;
        QLIBC_LOG(LOG_ERR, "errno=%d/%m, cannot open %s", errno, kKeyFile);
        QLIBC_ERR(QLIBC_E_OPEN);
        return -1;
    }
    char line[1024];
    int found = 0;
    size_t keyLen = strlen(szKey);
    while (found == 0 && fgets(line, sizeof(line), fp) != nullptr) {
        char *p = line;
        while (IsBlank(*p)) p++;
        if (strncmp(p, szKey, keyLen) != 0) continue;
        char *q = p + keyLen;
        while (*q == ' ' || *q == '\t') q++;
        if (*q != '=') continue;
        q++;
        while (IsBlank(*q)) q++;
        size_t n = strlen(q);
        while (n > 0 && IsBlank(q[n - 1])) n--;
        if (n >= 2 && q[0] == '"' && q[n - 1] == '"') {
            q++;
            n -= 2;
        }
        if (n >= cbOut) {
            found = -1;
            break;
        }
        memcpy(szOut, q, n);
        szOut[n] = '\0';
        found = 1;
    }
    (void)fclose(fp);
    if (found < 0) {
        QLIBC_LOG(LOG_ERR, "%s in %s is too long", szKey, kKeyFile);
        QLIBC_ERR(QLIBC_E_BADTEXT);
    }
    return found;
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
    QLIBC_ERR(QLIBC_E_BADTEXT);
    return false;
}

}  // namespace

bool KeyMaterialGet(KeyUse use, char *szText, size_t cbText, char szSalt[3], int32_t *pState) {
    const KeyDefaults &d = kDefaults[static_cast<int>(use)];
    int r = SettingRead(d.textKey, szText, cbText);
    if (r < 0) return false;
    if (r == 0) snprintf(szText, cbText, "%s", d.text);

    char buf[64];
    r = SettingRead(d.saltKey, buf, sizeof(buf));
    if (r < 0) return false;
    if (r == 0) snprintf(buf, sizeof(buf), "%s", d.salt);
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

}  // namespace qlibc::cipher
