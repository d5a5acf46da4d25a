#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <strings.h>

#include "core/cxx/dirs.h"
#include "core/cxx/info.h"
#include "core/cxx/owners.h"
#include "storage/ha/ha_internal.h"

namespace {

constexpr const char kRunningMarker[] = "/tmp/.ha.running";
constexpr const char kNotRunningMarker[] = "/tmp/.ha.not.running";

// The negative answer is the library's own marker: only the file root made
// at its name counts, not a file of root's that an account moved there.
constexpr qlibc::dirs::RootFile kNegative{.mode = 0644, .recorded = true};

// A marker counts only as a regular file of root's own, opened through the
// checked /tmp: every account can write there, and its links, files or
// folders must not switch the storage code's HA branches.
bool MarkerHolds(const char *szPath, const qlibc::dirs::RootFile &how = {}) {
    return qlibc::dirs::OpenRootFile(szPath, O_RDONLY, how).Ok();
}

// The cached negative answer, made as root's own file: whatever another
// user left at its name is taken back, never followed.
void MarkNotRunning() {
    if (!qlibc::dirs::OpenRootFile(kNotRunningMarker, O_WRONLY | O_CREAT, kNegative).Ok())
        QLIBC_LOG(LOG_ERR, "Failed to create %s, errno=%m", kNotRunningMarker);
}

}  // namespace

int DRAVHAIsRunning(void) {
    if (MarkerHolds(kRunningMarker)) return 1;
    if (MarkerHolds(kNotRunningMarker, kNegative)) return 0;
    if (QLIBCINFODefaultIsYes("support_ha") == 1 && qlibc::info::LiveIsYes("runha")) return 1;
    MarkNotRunning();
    return 0;
}
