/*
 * Encodes into one static buffer, so a result lasts only until the next call; failure gives null.
 */
#include "core/cxx/log.h"

namespace {
char g_base64Static[DRAV_BASE64_STATIC_SIZE];
}

char *DRAVEncodingBase64EncodeStatic(const void *pSrc, int cbSrc, int fStopAtNul) {
    if (pSrc == nullptr) return nullptr;
    if (!DRAVEncodingBase64Encode(pSrc, cbSrc, g_base64Static, sizeof(g_base64Static), 0,
                                  fStopAtNul))
        return nullptr;
    return g_base64Static;
}
