/*
 * Removes the link of a service and counts a link that is not there as done.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "service/svclink/svclink_internal.h"

int DRAVServiceLinkRemove(SERV_SHARE_ID id) {
    DRAV_SERVICE_INFO serv = {};
    if (drav::svclink::SettingFor(id, &serv) < 0) return -1;
    struct stat st = {};
    // lstat looks at the link itself, so a link whose target is gone is still found and removed.
    if (lstat(serv.linkPath, &st) != 0) return 0;
    if (unlink(serv.linkPath) != 0) {
        const int code = errno == ENOENT ? QLIBC_E_NOENT : QLIBC_E_WRITE;
        QLIBC_LOG_OP(LOG_ERR, __FILE_NAME__, "[%X] unlink : %s", code, serv.linkPath);
        return QLIBC_FAIL(code);
    }
    return 0;
}
