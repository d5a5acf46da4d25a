#include <cstring>

#include "service/net/net_internal.h"

namespace drav::net {

bool IfNameValid(const char *szIf) {
    if (szIf == nullptr) return false;
    size_t n = strlen(szIf);
    if (n == 0 || n > 15 || strcmp(szIf, ".") == 0 || strcmp(szIf, "..") == 0) return false;
    for (const char *p = szIf; *p != '\0'; ++p) {
        char c = *p;
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string IfcfgPath(const char *szIf) {
    return std::string(kIfcfgPrefix) + szIf;
}

}  // namespace drav::net
