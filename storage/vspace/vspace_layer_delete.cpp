#include <fcntl.h>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "storage/vspace/vspace_internal.h"

int DRAVVirtualSpaceLayerDelete(const char *szKey, int fArchive) {
    using namespace drav::vspace;
    // The status file lies in /tmp: only root's own file there is the status,
    // and only it is removed; without one, as without any file, nothing is
    // done.
    if (!qlibc::dirs::OpenRootFile(kStatusFile, O_RDONLY).Ok()) return 0;
    FILE *lock = nullptr;
    if (DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_EXCLUSIVE, &lock) != 0) return -1;
    bool ok = true;
    if (szKey != nullptr) {
        ok = RemoveEntry(szKey);
    } else if (!qlibc::dirs::RemoveRootFile(kStatusFile)) {
        QLIBC_LOG(LOG_ERR, "failed to remove %s, errno=%m", kStatusFile);
        ok = false;
    }
    DRAVVirtualSpaceLayerUnlock(&lock);
    if (!ok) return -1;
    if (fArchive != 0 && DRAVVirtualSpaceLayerConfArchive() != 0) {
        QLIBC_LOG(LOG_ERR, "failed to archive layer file for space[%s]. " QLIBC_ERR_STATE_FMT,
                  szKey != nullptr ? szKey : "", QLIBC_ERR_STATE_ARGS);
        return -1;
    }
    return 0;
}
