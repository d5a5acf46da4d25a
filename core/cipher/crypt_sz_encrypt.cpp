#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"

char *QLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int cbEncrypted) {
    if (!QLIBC_CHECK_ARG(szPlain != nullptr, "((void *)0) != szPlain") ||
        !QLIBC_CHECK_ARG(szEncrypted != nullptr, "NULL != szEncrypted"))
        return nullptr;
    size_t n = strlen(szPlain);
    if (n > static_cast<size_t>(INT32_MAX / 2) || cbEncrypted < 0 ||
        static_cast<size_t>(cbEncrypted) < 4 * ((n + 2) / 3) + 1) {
        return QLIBC_FAIL_AS(QLIBC_E_BUFFER, nullptr);
    }
    auto *cipher = static_cast<char *>(calloc(n + 1, 1));
    if (cipher == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    int cb = static_cast<int>(n + 1);
    char *result = nullptr;
    // The cipher bytes may hold NULs: they are encoded by length, never as a string.
    // A failure below has recorded its code (the key, or the room).
    if (DRAVBufEncrypt(szPlain, static_cast<int>(n), cipher, &cb) == 0 &&
        DRAVEncodingBase64Encode(cipher, cb, szEncrypted, cbEncrypted, 0, 0))
        result = szEncrypted;
    explicit_bzero(cipher, n + 1);
    free(cipher);
    return result;
}
