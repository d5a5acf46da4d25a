#include "core/platform/xattr.h"

#include <sys/xattr.h>

#include <cstring>
#include <string_view>

#include "core/platform/seam.h"

namespace qlibc::platform {
namespace {

constexpr std::string_view kUser = "user.";
constexpr const char *kNamespaces[] = {"user.", "trusted.", "security.", "system."};
// The names the fixture keeps under "user." and gives back without it.
constexpr std::string_view kApple = "com.apple.";

ssize_t RealList(const char *szPath, char *pList, size_t cbList) {
    return listxattr(szPath, pList, cbList);
}
ssize_t RealGet(const char *szPath, const char *szName, void *pValue, size_t cbValue) {
    return getxattr(szPath, szName, pValue, cbValue);
}
int RealSet(const char *szPath, const char *szName, const void *pValue, size_t cbValue, int flags) {
    return setxattr(szPath, szName, pValue, cbValue, flags);
}
std::string RealForkPath(const char *szPath) {
    return std::string(szPath) + "/rsrc";
}

std::string FixtureName(const char *szName) {
    for (const char *ns : kNamespaces)
        if (strncmp(szName, ns, strlen(ns)) == 0) return szName;
    return std::string(kUser) + szName;
}

ssize_t FixtureList(const char *szPath, char *pList, size_t cbList) {
    ssize_t n = listxattr(szPath, pList, cbList);
    if (n <= 0 || cbList == 0) return n;
    // Gives "user.com.apple.X" back as "com.apple.X": only shorter, so in place.
    std::string out;
    for (ssize_t at = 0; at < n;) {
        std::string_view name(pList + at);
        at += static_cast<ssize_t>(name.size()) + 1;
        if (name.starts_with(kUser) && name.substr(kUser.size()).starts_with(kApple))
            name.remove_prefix(kUser.size());
        out.append(name);
        out.push_back('\0');
    }
    memcpy(pList, out.data(), out.size());
    return static_cast<ssize_t>(out.size());
}
ssize_t FixtureGet(const char *szPath, const char *szName, void *pValue, size_t cbValue) {
    return getxattr(szPath, FixtureName(szName).c_str(), pValue, cbValue);
}
int FixtureSet(const char *szPath, const char *szName, const void *pValue, size_t cbValue,
               int flags) {
    return setxattr(szPath, FixtureName(szName).c_str(), pValue, cbValue, flags);
}
std::string FixtureForkPath(const char *szPath) {
    return std::string(szPath) + ".rsrc";
}

const XattrOps kReal = {RealList, RealGet, RealSet, RealForkPath};
const XattrOps kFixture = {FixtureList, FixtureGet, FixtureSet, FixtureForkPath};
constinit Seam<XattrOps> g_seam(kReal, &kFixture);

}  // namespace

const XattrOps &Xattr() {
    return g_seam.Current();
}

}  // namespace qlibc::platform
