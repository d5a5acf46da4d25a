#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/cxx/fixed.h"
#include "core/cxx/paths.h"
#include "drav_share.h"
#include "service/service_errors.h"
#include "service/svclink/svclink_internal.h"

namespace {

// The target's parent; one more level up where the parent is a database folder
// (/volume1/@database/mysql lives on /volume1).
std::string_view VolumeOf(std::string_view target) {
    std::string_view vol = qlibc::CutLast(target).parent;
    if (vol.find("database") != std::string_view::npos) vol = qlibc::CutLast(vol).parent;
    return vol;
}

}  // namespace

int DRAVServiceVolumeGetByLink(const char *szLinkPath, char *szValue, int cbValue, char *szVolPath,
                               int cbVolPath) {
    if (szLinkPath == nullptr || szLinkPath[0] == '\0' || szValue == nullptr || cbValue < 1 ||
        szVolPath == nullptr || cbVolPath < 1)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    memset(szValue, 0, static_cast<size_t>(cbValue));
    memset(szVolPath, 0, static_cast<size_t>(cbVolPath));
    char target[PATH_MAX] = {};
    ssize_t n = readlink(szLinkPath, target, sizeof(target) - 1);
    if (n < 0) {
        if (errno == ENOENT) return 0;
        if (errno == EINVAL) return QLIBC_FAIL(drav::service::kErrNotLink);
        QLIBC_LOG(LOG_ERR, "szLinkPath = %s ,link value = %s , errno=%m", szLinkPath, szValue);
        return QLIBC_FAIL(drav::service::kErrLinkUnreadable);
    }
    // A target that does not fit is refused, never cut: a cut one names another place.
    if (!qlibc::CopyWhole(szValue, static_cast<size_t>(cbValue), target)) {
        QLIBC_LOG(LOG_ERR, "szLinkPath = %s ,link value = %s , target too long", szLinkPath,
                  target);
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    }
    int linked = DRAVShareCheckFolderState(szValue) == 1 ? 1 : 0;
    (void)qlibc::CopyCut(szVolPath, static_cast<size_t>(cbVolPath), VolumeOf(szValue));
    return linked;
}
