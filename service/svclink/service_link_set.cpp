#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "drav_storage.h"
#include "service/svclink/svclink_internal.h"

namespace {

// The link directory, remade when it is anything but a directory. A link in its
// place is removed, not followed: root follows and removes what lies below.
// 0755 so that other local users cannot replace the links.
int LinkDirMake() {
    struct stat st = {};
    if (lstat(drav::svclink::kLinkDir, &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    (void)unlink(drav::svclink::kLinkDir);
    if (mkdir(drav::svclink::kLinkDir, 0755) == 0) {
        (void)chmod(drav::svclink::kLinkDir, 0755);  // whatever the umask
        return 0;
    }
    const int code = errno == ENOSPC ? QLIBC_E_NOSPACE : DRAV_E_MKDIR;
    QLIBC_LOG_OP(LOG_ERR, __FILE_NAME__, "Failed to mkdir : %s", drav::svclink::kLinkDir);
    return QLIBC_FAIL(code);
}

}  // namespace

int DRAVServiceLinkSet(SERV_SHARE_ID id, const char *szTarget) {
    DRAV_SERVICE_INFO serv = {};
    if (szTarget == nullptr || szTarget[0] == '\0' || strlen(szTarget) >= sizeof(serv.linkTarget))
        return QLIBC_FAIL(QLIBC_E_PARAM);
    if (drav::svclink::SettingFor(id, &serv) < 0) return -1;
    if (LinkDirMake() < 0) return -1;
    (void)unlink(serv.linkPath);
    if (symlink(szTarget, serv.linkPath) != 0) {
        QLIBC_LOG_OP(LOG_ERR, __FILE_NAME__, "Failed to create link of %s for share=%s",
                     serv.linkPath, szTarget);
        return QLIBC_FAIL(QLIBC_E_WRITE);
    }
    return 0;
}
