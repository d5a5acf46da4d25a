/*
 * Decrypts by running DRAVBufCrypt again, which undoes its own transform.
 */
#include "core/cxx/log.h"

int DRAVBufDecrypt(const void *pData, int cbData, void *pOut, int *pcbOut) {
    return DRAVBufCrypt(pData, cbData, pOut, pcbOut);
}
