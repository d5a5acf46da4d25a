#include <cstdint>
#include <cstring>
#include <string_view>

#include "share/share/share_internal.h"

namespace {

// The keys a share's record carries, as the record spells them, each with the
// form Samba compares: lower case, no white space.
struct Known {
    std::string_view key, compact;
};
constexpr Known kKnown[] = {{"comment", "comment"},
                            {"path", "path"},
                            {"invalid users", "invalidusers"},
                            {"forbidden", "forbidden"},
                            {"write list", "writelist"},
                            {"read list", "readlist"},
                            {"guest ok", "guestok"},
                            {"writeable", "writeable"},
                            {"browseable", "browseable"},
                            {"encryption", "encryption"},
                            {"autodecrypt", "autodecrypt"},
                            {"lenEncKey", "lenenckey"},
                            {"fileindex", "fileindex"},
                            {"mediaindex", "mediaindex"},
                            {"edit dravacl", "editdravacl"},
                            {"enable recycle bin", "enablerecyclebin"},
                            {"recycle bin admin only", "recyclebinadminonly"},
                            {"hide unreadable", "hideunreadable"},
                            {"ftp disable list", "ftpdisablelist"},
                            {"ftp disable modify", "ftpdisablemodify"},
                            {"ftp disable download", "ftpdisabledownload"}};
constexpr size_t kCompactMax = 19;

// A key's length and first and last bytes, and a bit for each known key's.
constexpr uint32_t SignOf(std::string_view key) {
    return static_cast<uint32_t>(key.size()) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(key.front())) << 8 |
           static_cast<unsigned char>(key.back());
}
constexpr uint64_t BitOf(uint32_t sign) {
    return uint64_t{1} << (sign * 0x9e3779b1u >> 26);
}
constexpr uint64_t kKnownBits = [] {
    uint64_t bits = 0;
    for (const Known &k : kKnown) bits |= BitOf(SignOf(k.key));
    return bits;
}();

}  // namespace

std::string_view drav::share::RecordKey(std::string_view key) {
    if (key.empty()) return key;
    // Most keys are written as the record spells them: one compare tells.
    const uint32_t sign = SignOf(key);
    if ((kKnownBits & BitOf(sign)) != 0)
        for (const Known &k : kKnown)
            if (SignOf(k.key) == sign && k.key == key) return k.key;
    char compact[kCompactMax];
    size_t n = 0;
    for (char c : key) {
        if (IsSambaSpace(c)) continue;
        if (n == kCompactMax) return key;
        compact[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const std::string_view written(compact, n);
    for (const Known &k : kKnown)
        if (k.compact == written) return k.key;
    return key;
}
