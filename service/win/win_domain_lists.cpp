/*
 * Holds the paths that belong to user and group lists, and the check a domain name passes before
 * it becomes part of a file name.
 */
#include "core/cxx/text.h"
#include "service/win/win_domain_lists.h"

namespace drav::win {

const ListKind *KindOf(int type) {
    // Indexed by the type itself, so the order must stay user (0), group (1). Static, so the
    // returned pointer stays valid.
    static const ListKind kKinds[] = {
        {"user", "/usr/drav/etc/private/domain_user", kUserPidFile,
         "/usr/drav/etc/private/.db.domain_user"},
        {"group", "/usr/drav/etc/private/domain_group", kGroupPidFile,
         "/usr/drav/etc/private/.db.domain_group"},
    };
    return type == DRAV_WIN_UG_USER || type == DRAV_WIN_UG_GROUP ? &kKinds[type] : nullptr;
}

bool UsableDomainName(const char *szDomain) {
    std::string_view name(szDomain);
    if (!name.empty() && name.find('/') == std::string_view::npos && !qlibc::HasControl(name))
        return true;
    QLIBC_LOG(LOG_ERR, "skip domain [%s]: not a usable name", szDomain);
    return false;
}

}  // namespace drav::win
