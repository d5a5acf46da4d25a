/*
 * Gives the bytes an unprivileged user can still fill at a path; 0 means either a full file system
 * or a failure.
 */
#include <sys/vfs.h>

#include "storage/storage_internal.h"

uint64_t DRAVFSGetFSAvailSize(const char *szPath) {
    if (szPath == nullptr) {
        QLIBC_LOG_OP(LOG_ERR, "DRAVFSGetFSAvailSize", "bad parameter");
        return 0;
    }
    struct statfs st;
    if (statfs(szPath, &st) != 0) return 0;
    return static_cast<uint64_t>(st.f_bsize) * st.f_bavail;
}
