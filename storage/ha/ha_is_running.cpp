#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <strings.h>

#include "core/cxx/info.h"
#include "core/cxx/owners.h"
#include "storage/ha/ha_internal.h"

namespace {

constexpr const char kRunningMarker[] = "/tmp/.ha.running";
constexpr const char kNotRunningMarker[] = "/tmp/.ha.not.running";

// A marker counts only as a regular file of root's: /tmp is open to every
// user, whose links or files must not switch the storage code's HA branches.
bool MarkerHolds(const char *szPath) {
    struct stat st;
    return lstat(szPath, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
}

// The cached negative answer; made afresh only, never through what another
// user left at its path.
void MarkNotRunning() {
    qlibc::Fd fd(
        open(kNotRunningMarker, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Ok() && errno != EEXIST)
        QLIBC_LOG(LOG_ERR, "Failed to create %s, errno=%m", kNotRunningMarker);
}

}  // namespace

int DRAVHAIsRunning(void) {
    if (MarkerHolds(kRunningMarker)) return 1;
    if (MarkerHolds(kNotRunningMarker)) return 0;
    if (QLIBCINFODefaultIsYes("support_ha") == 1 && qlibc::info::LiveIsYes("runha")) return 1;
    MarkNotRunning();
    return 0;
}
