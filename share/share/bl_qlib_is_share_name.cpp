#include <cstring>

#include "share/share/share_internal.h"

namespace {

bool AllowedByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ' ' || c >= 0x80;
}

}  // namespace

int BlQLIBIsShareName(const char *szName) {
    if (szName == nullptr || *szName == '\0') return 0;
    int chars = QLIBCUnicodeUTF8StrCountChar(szName);
    if (chars < 0 || chars > 32) return 0;
    size_t n = strlen(szName);
    if (szName[0] == ' ' || szName[0] == '-' || szName[n - 1] == ' ') return 0;
    for (size_t i = 0; i < n; ++i)
        if (!AllowedByte(static_cast<unsigned char>(szName[i]))) return 0;
    // A dot name would leave the directories named after shares, and a
    // reserved name would come back from smb.conf as a reserved section.
    if (strcmp(szName, ".") == 0 || strcmp(szName, "..") == 0) return 0;
    return drav::share::IsReservedSection(szName) ? 0 : 1;
}
