#include "core/platform/seam.h"

#include <sys/stat.h>

namespace qlibc::platform {

bool MachineFixturePresent() {
    struct stat st;
    return stat(kMachineFixtureDir, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qlibc::platform
