/*
 * Copies the path of a share, looked up by name in the default cache, into the caller's buffer.
 * Once the arguments are accepted, a failure leaves an empty string there.
 */
#include <cstring>

#include "drav/share_owners.h"
#include "share/sharedb/sharedb_internal.h"

int DRAVSharePathGet(const char *szName, char *szPath, int cbPath) {
    if (szName == nullptr || szPath == nullptr || cbPath <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    szPath[0] = '\0';
    DRAVSHARE *pShare = nullptr;
    int rc = DRAVShareGet(szName, &pShare);
    drav::SharePtr share(pShare);
    if (rc != 0) return -1;
    if (share->szPath[0] == '\0') {
        QLIBC_LOG(LOG_ERR, "Cannot get the path of %s.", szName);
        return QLIBC_FAIL(DRAV_E_SHARE_PATH);
    }
    // A cut path would name another directory.
    size_t n = strlen(share->szPath);
    // The NUL counts: "/volume1/a" has 10 characters and needs cbPath of at least 11.
    if (n + 1 > static_cast<size_t>(cbPath)) return QLIBC_FAIL(QLIBC_E_BUFFER);
    memcpy(szPath, share->szPath, n + 1);
    return 0;
}
