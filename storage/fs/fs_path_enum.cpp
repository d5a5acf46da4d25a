/*
 * Adds to the caller's list the mount points that pass an optional filter on path prefix and on
 * read-only or read-write mode. The list must already be allocated.
 */
#include "storage/storage_internal.h"

using namespace drav::storage;

namespace {

// The start of the options decides: "rw,relatime" needs DRAV_FS_MODE_RW in the mode. Mode 0 takes
// everything.
bool ModeMatches(const char *szOpts, int mode) {
    if (mode == 0) return true;
    if (std::string_view(szOpts).starts_with("ro")) return (mode & DRAV_FS_MODE_RO) != 0;
    if (std::string_view(szOpts).starts_with("rw")) return (mode & DRAV_FS_MODE_RW) != 0;
    return false;
}

}  // namespace

int DRAVFSPathEnum(const FS_PATH_FILTER *pFilter, QLIBSZLIST **ppList) {
    if (ppList == nullptr || *ppList == nullptr) {
        QLIBC_LOG(LOG_DEBUG, "bad parameter");
        return -1;
    }
    const char *prefix = pFilter != nullptr ? pFilter->szPrefix : nullptr;
    int mode = pFilter != nullptr ? pFilter->mode : 0;
    bool pushed = true;
    bool opened = ForEachMount([&](const struct mntent &m) {
        // This compares plain text, not path components: the prefix "/volume1" also takes
        // "/volume10".
        if (prefix != nullptr && !std::string_view(m.mnt_dir).starts_with(prefix)) return true;
        if (!ModeMatches(m.mnt_opts, mode)) return true;
        // A failed push stops the reading and makes the result -1.
        pushed = QLIBCSzListPush(ppList, m.mnt_dir) >= 0;
        return pushed;
    });
    if (!opened) {
        QLIBC_LOG(LOG_DEBUG, "Failed to open /proc/mounts, errno=%m");
        return -1;
    }
    return pushed ? 0 : -1;
}
