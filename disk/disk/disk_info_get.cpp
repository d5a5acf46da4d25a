/*
 * Fills a DISK_INFO for a disk or partition name: the name is parsed, then cut back to its whole
 * disk, and that device is asked for its size, model and temperature. The result is 1 with a block
 * the caller frees through DRAVDiskInfoFree, 0 for an empty slot and -1 on failure; *ppInfo is
 * written only with 1.
 */
#include <cerrno>
#include <cstdlib>

#include "core/cxx/fixed.h"
#include "disk/disk/disk_internal.h"

int DRAVDiskInfoGet(const char *szDisk, DISK_INFO **ppInfo) {
    using drav::disk::DeviceSize;
    if (szDisk == nullptr || ppInfo == nullptr) {
        QLIBC_LOG(LOG_ERR, "bad paramters");
        return -1;
    }
    qlibc::Owner<DISK_INFO, DRAVDiskInfoFree> info(
        static_cast<DISK_INFO *>(calloc(1, sizeof(DISK_INFO))));
    if (info == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to calloc for %s, errno=%m", szDisk);
        return -1;
    }
    if (DRAVDiskPathParse(szDisk, &info->id) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to parse disk path %s", szDisk);
        return -1;
    }
    char whole[128];
    if (DRAVDiskPartitionNumRemove(szDisk, whole, sizeof(whole)) != 0) return -1;
    std::string path =
        std::string_view(whole).starts_with("/dev") ? whole : std::string("/dev/") + whole;
    uint64_t bytes = 0;
    switch (drav::disk::DeviceBytesGet(path.c_str(), &bytes, true)) {
        case DeviceSize::kOk:
            break;
        case DeviceSize::kAbsent:
            return 0;
        default:
            return -1;
    }
    // Rounded down to whole 512-byte units: 1300 bytes give 1024.
    info->size = bytes / 512 * 512;
    if (!qlibc::CopyWhole(info->path, sizeof(info->path), path)) return -1;
    // A model that cannot be read does not fail the call; its text is left empty.
    if (DRAVDiskLnxDiskGetModel(info->path, info->model, sizeof(info->model)) != 0)
        info->model[0] = '\0';
    info->temperature = DRAVDiskTemperatureGet(info->path);
    DISK_ID again = {};
    if (QLIBCINFOSupportSas() && DRAVDiskPathParse(szDisk, &again) == 0) {
        info->enclosureId = again.enclosureId;
        info->slot = again.slot;
    }
    *ppInfo = info.release();
    return 1;
}
