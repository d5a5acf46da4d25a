/*
 * Encodes all cb bytes, NULs included, into the shared static buffer.
 */
#include "core/cxx/log.h"

char *DRAVEncodingBase64EncodeBuf(const void *pBuf, int cb) {
    return DRAVEncodingBase64EncodeStatic(pBuf, cb, 0);
}
