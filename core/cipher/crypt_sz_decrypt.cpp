#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/cxx/log.h"

char *QLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int cbPlain) {
    if (!QLIBC_CHECK_ARG(szPlain != nullptr, "((void *)0) != szPlain") ||
        !QLIBC_CHECK_ARG(szEncrypted != nullptr, "NULL != szEncrypted"))
        return nullptr;
    size_t len = strlen(szEncrypted);
    if (len > static_cast<size_t>(INT32_MAX / 2) || cbPlain < 0 ||
        static_cast<size_t>(cbPlain) < 3 * ((len + 3) / 4) + 1) {
        return QLIBC_FAIL_AS(QLIBC_E_BUFFER, nullptr);
    }
    auto *decoded = static_cast<char *>(calloc(len + 1, 1));
    if (decoded == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    int cb = static_cast<int>(len + 1);
    char *result = nullptr;
    if (!DRAVEncodingBase64Decode(szEncrypted, static_cast<int>(len), decoded, &cb)) {
        QLIBC_ERR(QLIBC_E_BADTEXT);
    } else {
        // Decrypt exactly the decoded bytes (a NUL among them is cipher text, not
        // its end); the room is larger, so the plain text ends with a NUL.
        int room = cbPlain;
        if (DRAVBufDecrypt(decoded, cb, szPlain, &room) == 0) result = szPlain;
    }
    explicit_bzero(decoded, len + 1);
    free(decoded);
    return result;
}
