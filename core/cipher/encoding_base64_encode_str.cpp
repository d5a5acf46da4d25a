/*
 * Encodes with fStopAtNul set, so the text may end before cb.
 */
#include "core/cxx/log.h"

char *DRAVEncodingBase64EncodeStr(const char *sz, int cb) {
    return DRAVEncodingBase64EncodeStatic(sz, cb, 1);
}
