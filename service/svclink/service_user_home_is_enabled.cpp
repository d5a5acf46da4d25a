/*
 * Tells whether an account of the given kind has a home folder, through a chain of checks where
 * the first failure answers 0. The global setting comes first, then the homes link on disk, then
 * the setting or uid range of the kind.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "drav_share.h"
#include "service/svclink/svclink_internal.h"

namespace {

// Where the homes link points while homes are off.
constexpr const char kFakeHome[] = "/volume1/@fake_home_link";

}  // namespace

int DRAVServiceUserHomeIsEnabled(int kind, const int *pUid) {
    if (kind != DRAV_USER_TYPE_LOCAL && kind != DRAV_USER_TYPE_DOMAIN &&
        kind != DRAV_USER_TYPE_LDAP)
        return 0;
    if (drav::svclink::InfoKeyIsYes("userHomeEnable") != 1) return 0;
    struct stat st = {};
    if (lstat(drav::svclink::kHomesLink, &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    // readlink writes no terminator, so one zeroed byte is kept back for strcmp.
    char target[4096] = {};
    if (readlink(drav::svclink::kHomesLink, target, sizeof(target) - 1) < 0) {
        QLIBC_LOG(LOG_ERR, "readlink(%s) failed (%m)", drav::svclink::kHomesLink);
        return 0;
    }
    if (strcmp(target, kFakeHome) == 0) return 0;
    if (kind == DRAV_USER_TYPE_DOMAIN && drav::svclink::InfoKeyIsYes("enableduserhome") != 1)
        return 0;
    if (kind == DRAV_USER_TYPE_LDAP && drav::svclink::InfoKeyIsYes("enableluserhome") != 1)
        return 0;
    // The system's own accounts have no home, nor the guest.
    if (kind == DRAV_USER_TYPE_LOCAL && pUid != nullptr &&
        ((*pUid >= 1 && *pUid <= 1023) || *pUid == 1025))
        return 0;
    // A local account with a null pUid also gets here, as do uids 1024 and 1026.
    return 1;
}
