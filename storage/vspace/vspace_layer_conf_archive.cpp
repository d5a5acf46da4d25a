#include <fcntl.h>

#include <cerrno>
#include <string>

#include "core/cxx/dirs.h"
#include "storage/vspace/vspace_internal.h"

int DRAVVirtualSpaceLayerConfArchive(void) {
    using namespace drav::vspace;
    // The status file lies in /tmp: only root's own file, reached by no link,
    // is copied, through the directories the walk opened. Once found root's,
    // its entry in the sticky /tmp can be changed by root alone.
    if (!qlibc::dirs::OpenRootFile(kStatusFile, O_RDONLY).Ok()) {
        // As a copy that runs but fails: no status file leaves the old archive.
        if (errno == ENOENT) return 0;
        QLIBC_LOG(LOG_ERR, "refused to archive %s, errno=%m", kStatusFile);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    qlibc::dirs::Place from, to;
    if (!qlibc::dirs::OpenRootParent(kStatusFile, &from) ||
        !qlibc::dirs::OpenRootParent(kArchiveFile, &to) ||
        !qlibc::dirs::CopyFileAt(from.dir.Get(), from.name.c_str(), to.dir.Get(),
                                 to.name.c_str())) {
        // A copy that fails leaves the old archive, as cp's did.
        QLIBC_LOG(LOG_ERR, "failed to copy %s to %s, errno=%m", kStatusFile, kArchiveFile);
    }
    return 0;
}
