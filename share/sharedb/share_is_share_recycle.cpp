#include <cstring>
#include <string_view>

#include "drav/share_owners.h"
#include "share/sharedb/sharedb_internal.h"

namespace {

// The n-th component (from 1) of a relative path is exactly "#recycle".
bool ComponentIsBin(std::string_view rest, int n) {
    for (int i = 1; i < n; ++i) {
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return false;
        rest.remove_prefix(slash + 1);
    }
    return rest.substr(0, rest.find('/')) == "#recycle";
}

}  // namespace

int DRAVShareIsShareRecycle(const char *szPath) {
    if (szPath == nullptr || strlen(szPath) < 2 || szPath[0] != '/')
        return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    DRAVSHARE *pShare = nullptr;
    int rc = DRAVShareGetByAttrStr(szPath, DRAV_SHARE_ATTR_PATH, &pShare);
    drav::SharePtr share(pShare);
    if (rc != 0) return QLIBC_FAIL_AS(QLIBC_E_PARAM, 0);
    std::string_view rest(szPath + strlen(share->szPath));
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (ComponentIsBin(rest, 1)) return 1;
    if (!std::string_view(share->szName).starts_with("homes")) return 0;
    // The users' homes: a user's own bin is the second component, and below
    // the hashed folders the fourth.
    if (!rest.starts_with("@DH-") && ComponentIsBin(rest, 4)) return 1;
    return ComponentIsBin(rest, 2) ? 1 : 0;
}
