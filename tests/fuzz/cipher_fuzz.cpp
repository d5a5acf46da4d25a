// Base64 and the string cipher: decoding any text, and the round trips.
#include <cstring>
#include <string>
#include <vector>

#include "core/qlibc.h"
#include "fuzz_input.h"

// Traps when data that went through Base64 or the string cipher and back differs from the input,
// while decoding the raw bytes only has to return. The same input thus serves first as encoded
// text, then as plain data to encode.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 4096) return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<char> out(size + 16);
    int cbOut = static_cast<int>(out.size());
    (void)DRAVEncodingBase64Decode(text.c_str(), static_cast<int>(size), out.data(), &cbOut);

    // Base64 turns 3 bytes into 4, so 4096 bytes need 5464 characters, and this buffer then has
    // 8208.
    std::vector<char> encoded(size * 2 + 16);
    if (DRAVEncodingBase64Encode(data, static_cast<int>(size), encoded.data(),
                                 static_cast<int>(encoded.size()), 0, 0) == 1) {
        std::vector<char> back(size + 16);
        int cbBack = static_cast<int>(back.size());
        if (DRAVEncodingBase64Decode(encoded.data(), static_cast<int>(strlen(encoded.data())),
                                     back.data(), &cbBack) != 1 ||
            cbBack != static_cast<int>(size) || memcmp(back.data(), data, size) != 0)
            __builtin_trap();
    }
    (void)DRAVEncodingBase64EncodeStatic(data, static_cast<int>(size), 1);

    char plain[1024], crypted[4096];
    (void)QLIBCryptSzDecrypt(text.c_str(), plain, sizeof(plain));
    // The cipher takes a C string: a zero byte would cut the text short and the comparison below
    // would fail.
    if (size < 512 && memchr(data, '\0', size) == nullptr &&
        QLIBCryptSzEncrypt(text.c_str(), crypted, sizeof(crypted)) != nullptr) {
        if (QLIBCryptSzDecrypt(crypted, plain, sizeof(plain)) == nullptr || text != plain)
            __builtin_trap();
    }
    std::vector<char> buf(size + 64);
    int cbBuf = static_cast<int>(buf.size());
    (void)DRAVBufDecrypt(data, static_cast<int>(size), buf.data(), &cbBuf);
    return 0;
}
