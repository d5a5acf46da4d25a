#include <sys/vfs.h>

#include "storage/storage_internal.h"

uint64_t DRAVFSGetFSAvailSize(const char *szPath) {
    if (szPath == nullptr) {
        ::qlibc::Log(LOG_ERR, "%s(%d)bad parameter", "DRAVFSGetFSAvailSize", __LINE__);
        return 0;
    }
    struct statfs st;
    if (statfs(szPath, &st) != 0) return 0;
    return static_cast<uint64_t>(st.f_bsize) * st.f_bavail;
}
