/*
 * Checks interface names and builds ifcfg paths. IfcfgPath appends the name unchecked, so its
 * callers must pass a name that IfNameValid accepts or that the kernel lists.
 */
#include <cstring>

#include "core/cxx/names.h"
#include "service/net/net_internal.h"

namespace drav::net {

bool IfNameValid(const char *szIf) {
    if (szIf == nullptr) return false;
    // Linux allows 15 characters, IFNAMSIZ being 16 with the terminator.
    if (strlen(szIf) > 15 || !qlibc::names::IsComponent(szIf)) return false;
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
