#include <array>
#include <cstring>

#include "share/share/share_internal.h"

namespace {

constexpr bool AllowedByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ' ' || c >= 0x80;
}

// AllowedByte of each ASCII byte.
constexpr auto kAllowedAscii = [] {
    std::array<bool, 0x80> t{};
    for (unsigned c = 0; c < t.size(); ++c) t[c] = AllowedByte(static_cast<unsigned char>(c));
    return t;
}();

}  // namespace

int BlQLIBIsShareName(const char *szName) {
    if (szName == nullptr || *szName == '\0') return 0;
    // An ASCII name, a character a byte, is measured and checked in one pass
    // (a build asks for every share); another is counted as UTF-8.
    size_t n = 0;
    bool allowed = true;
    for (unsigned char c; (c = static_cast<unsigned char>(szName[n])) != '\0' && c < 0x80; ++n)
        allowed = allowed && kAllowedAscii[c];
    if (szName[n] == '\0') {
        if (!allowed || n > 32) return 0;
    } else {
        int chars = QLIBCUnicodeUTF8StrCountChar(szName);
        if (chars < 0 || chars > 32) return 0;
        n = strlen(szName);
        for (size_t i = 0; i < n; ++i)
            if (!AllowedByte(static_cast<unsigned char>(szName[i]))) return 0;
    }
    if (szName[0] == ' ' || szName[0] == '-' || szName[n - 1] == ' ') return 0;
    // A dot name would leave the directories named after shares, and a
    // reserved name would come back from smb.conf as a reserved section.
    if (strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0) return 0;
    return drav::share::IsReservedSection(szName) ? 0 : 1;
}
