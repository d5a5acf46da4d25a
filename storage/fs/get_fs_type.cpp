#include <sys/vfs.h>

#include "storage/storage_internal.h"

int DRAVGetFSType(const char *szPath, int fUseWorkDir) {
    struct statfs st;
    bool ok = szPath != nullptr && statfs(szPath, &st) == 0;
    if (!ok && (szPath == nullptr || errno == ENOENT) && fUseWorkDir) {
        if (statfs(".", &st) != 0) {
            ::qlibc::Log(LOG_ERR, "%s(%d) statfs failed", "DRAVGetFSType", __LINE__);
            return -1;
        }
        ok = true;
    }
    if (!ok) return -1;
    return drav::storage::FsIdFromMagic(static_cast<unsigned long>(st.f_type));
}
