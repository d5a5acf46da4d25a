/*
 * Encrypts through DRAVBufCrypt; the cipher text is as long as the input.
 */
#include "core/cxx/log.h"

int DRAVBufEncrypt(const void *pData, int cbData, void *pOut, int *pcbOut) {
    return DRAVBufCrypt(pData, cbData, pOut, pcbOut);
}
