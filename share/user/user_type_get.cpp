/*
 * Tells a user's type from the name alone; the backslash is tested first, so "DOM\a@b" is a domain
 * name.
 */
#include <cstring>

#include "share/user/user_internal.h"

int UserTypeGet(const char *szName) {
    if (szName == nullptr) return 0;
    if (strchr(szName, '\\') != nullptr) return DRAV_USER_TYPE_DOMAIN;
    if (strchr(szName, '@') != nullptr) return DRAV_USER_TYPE_LDAP;
    return DRAV_USER_TYPE_LOCAL;
}
