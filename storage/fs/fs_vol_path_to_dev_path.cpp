/*
 * Finds the device of the volume that holds a path. A path under "/dev/" is copied as it is; any
 * other goes through realpath first, so that links are matched by where they lead, and must
 * therefore exist.
 */
#include <climits>
#include <cstdlib>

#include "core/cxx/fixed.h"
#include "core/cxx/paths.h"
#include "storage/storage_internal.h"

using namespace drav::storage;

int DRAVFSVolPathToDevPath(const char *szVolPath, char *szDevPath, int cbDevPath) {
    if (szVolPath == nullptr || szDevPath == nullptr || cbDevPath <= 0)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    auto copy = [&](const char *sz) {
        if (qlibc::CopyWhole(szDevPath, static_cast<size_t>(cbDevPath), sz)) return 0;
        return QLIBC_FAIL(QLIBC_E_BUFFER);
    };
    if (std::string_view(szVolPath).starts_with("/dev/")) return copy(szVolPath);
    char resolved[PATH_MAX];
    if (realpath(szVolPath, resolved) == nullptr) return QLIBC_FAIL(QLIBC_E_CHILD);
    int result = -1;
    bool opened = ForEachMount([&](const struct mntent &m) {
        // Other mounts are passed over, so that "/" does not match ahead of the volume.
        if (!std::string_view(m.mnt_dir).starts_with("/volume")) return true;
        if (!qlibc::PathIsAtOrBelow(resolved, m.mnt_dir, strlen(m.mnt_dir))) return true;
        result = copy(m.mnt_fsname);
        // The first covering mount in table order wins, even if its name did not fit the buffer.
        return false;
    });
    if (!opened) return QLIBC_FAIL(QLIBC_E_OPEN);
    return result;
}
