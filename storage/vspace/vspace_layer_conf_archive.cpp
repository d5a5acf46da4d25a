#include "storage/vspace/vspace_internal.h"

int DRAVVirtualSpaceLayerConfArchive(void) {
    using namespace drav::vspace;
    // A copy that runs but fails leaves the old archive; only a copy that
    // cannot run at all is reported.
    return QLIBCExec("/bin/cp", "-f", kStatusFile, kArchiveFile, nullptr) < 0 ? -1 : 0;
}
