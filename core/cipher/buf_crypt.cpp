/*
 * Transforms a buffer with the string cipher's rotor; the same call encrypts and decrypts. On
 * entry *pcbOut is the room in pOut, on success the number of bytes transformed.
 */
#include <cstring>

#include "core/cipher/cipher_internal.h"
#include "core/cxx/log.h"

int DRAVBufCrypt(const void *pData, int cbData, void *pOut, int *pcbOut) {
    if (pData == nullptr || pOut == nullptr || pcbOut == nullptr || cbData < 0) {
        QLIBC_LOG_OP(LOG_ERR, __FILE_NAME__ " DRAVBufCrypt", ": wrong parameters");
        return -1;
    }
    if (*pcbOut < cbData) {
        QLIBC_LOG_OP(LOG_ERR, __FILE_NAME__ " DRAVBufCrypt", ": iLen is not enough!!");
        return -1;
    }
    qlibc::cipher::Rotor rotor;
    // These tables are built for each call and wiped after it, unlike the database scrambler's,
    // which are kept.
    if (!qlibc::cipher::RotorInit(qlibc::cipher::KeyUse::kString, &rotor)) return -1;
    auto *out = static_cast<uint8_t *>(pOut);
    // Transform first and zero the rest after, so that pOut may be pData itself.
    qlibc::cipher::RotorApply(rotor, static_cast<const uint8_t *>(pData), out,
                              static_cast<size_t>(cbData));
    memset(out + cbData, 0, static_cast<size_t>(*pcbOut - cbData));
    explicit_bzero(&rotor, sizeof(rotor));
    *pcbOut = cbData;
    return 0;
}
