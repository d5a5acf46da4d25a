#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/vspace/vspace_internal.h"

int DRAVVirtualSpaceLayerDelete(const char *szKey, int fArchive) {
    using namespace drav::vspace;
    struct stat st;
    if (stat(kStatusFile, &st) != 0) return 0;
    FILE *lock = nullptr;
    if (DRAVVirtualSpaceLayerLock(DRAV_VSPACE_LOCK_EXCLUSIVE, &lock) != 0) return -1;
    bool ok = true;
    if (szKey != nullptr) {
        ok = RemoveEntry(szKey);
    } else if (unlink(kStatusFile) != 0 && errno != ENOENT) {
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
