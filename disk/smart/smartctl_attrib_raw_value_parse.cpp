/*
 * Turns one 12-byte SMART attribute entry into a 64-bit number and its decimal text. The format
 * name picks which bytes of the entry are joined and in what order; the attribute id may then
 * narrow the number, so the text and the return value agree.
 */
#include <cstdio>
#include <cstring>

#include "disk/smart/smart_internal.h"

int64_t SmartAttribRawValueParse(char *szBuf, const unsigned char *pEntry, const char *szFormat) {
    if (szBuf == nullptr || pEntry == nullptr) {
        QLIBC_LOG(LOG_ERR, "Invalid input !");
        return -1;
    }
    // Each character names one byte, most significant first, so the default reads the six raw
    // bytes as a little-endian 48-bit number.
    const char *order = "543210";
    if (szFormat != nullptr && strcmp(szFormat, "msec24hour32") == 0)
        order = "r543210";
    else if (szFormat != nullptr &&
             (strcmp(szFormat, "raw64") == 0 || strcmp(szFormat, "hex64") == 0))
        order = "543210wv";
    // Entry: id, flags (2), current, worst, raw bytes 0-5, reserved.
    uint64_t value = 0;
    // Raw bytes 0x10 0x27 0 0 0 0 under "543210" go in as four zeros, 0x27 and 0x10: 0x2710, or
    // 10000.
    for (const char *c = order; *c != '\0'; ++c) {
        unsigned char byte = *c >= '0' && *c <= '5' ? pEntry[5 + (*c - '0')]
                             : *c == 'r'            ? pEntry[11]
                             : *c == 'v'            ? pEntry[3]
                             : *c == 'w'            ? pEntry[4]
                                                    : 0;
        value = (value << 8) | byte;
    }
    // The longest signed 64-bit decimal has 20 characters with its sign, so szBuf must hold 21
    // bytes.
    constexpr size_t kText = 21;
    switch (pEntry[0]) {
        case 3:
        case 5:
        case 196:
            value &= 0xFFFF;
            snprintf(szBuf, kText, "%d", static_cast<int>(value));
            break;
        case 9:
            value &= 0xFFFFFFFFULL;
            snprintf(szBuf, kText, "%lld", static_cast<long long>(value));
            break;
        case 190:
        case 194:
            value = pEntry[5];
            snprintf(szBuf, kText, "%d", static_cast<int>(value));
            break;
        default:
            snprintf(szBuf, kText, "%lld", static_cast<long long>(value));
            break;
    }
    return static_cast<int64_t>(value);
}
