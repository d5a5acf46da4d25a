/*
 * Runs dravmount --remove on the mount points picked by path and by file system type. The points
 * are collected first and removed afterwards, so the mount table does not change while it is being
 * read.
 */
#include <string>
#include <vector>

#include "core/cxx/child.h"
#include "core/cxx/paths.h"
#include "storage/storage_internal.h"

using namespace drav::storage;

namespace {
constexpr int kRemovableMask = (1 << DRAV_FS_CIFS) | (1 << DRAV_FS_ISO9660) | (1 << DRAV_FS_UDF);
}

int DRAVFSISORemoteUnmount(const char *szPath, int fsMask, int fBelow) {
    if (szPath == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // A mask with none of these three bits counts as success with nothing done.
    if ((fsMask & kRemovableMask) == 0) return 0;
    size_t len = strlen(szPath);
    if (len >= 4095) return QLIBC_FAIL(QLIBC_E_NOMEM);
    len = LenWithoutTrailingSlash(szPath);
    std::vector<std::string> points;
    bool opened = ForEachMount([&](const struct mntent &m) {
        // A type outside the name table has no bit (0), so no mask can pick it.
        if ((DRAVFSTypeBitGet(m.mnt_type) & fsMask) == 0) return true;
        if (fBelow == 1) {
            if (qlibc::PathIsAtOrBelow(m.mnt_dir, szPath, len)) points.push_back(m.mnt_dir);
            return true;
        }
        // Unless fBelow is 1 the point must equal the path, and the first match ends the reading.
        if (std::string_view(m.mnt_dir) == std::string_view(szPath, len)) {
            points.push_back(m.mnt_dir);
            return false;
        }
        return true;
    });
    if (!opened) return QLIBC_FAIL(QLIBC_E_OPEN);
    for (const auto &point : points) {
        // The first failure ends the loop; points removed before it stay removed.
        if (qlibc::proc::RunApart({"/usr/drav/bin/dravmount", "--remove", point}) != 0) {
            QLIBC_LOG(LOG_ERR, "Fail to umount %s" QLIBC_ERR_STATE_FMT, point.c_str(),
                      QLIBC_ERR_STATE_ARGS);
            return -1;
        }
    }
    return 0;
}
