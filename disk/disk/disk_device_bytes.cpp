/*
 * Opens a device read-only just long enough to ask its size, and keeps an empty slot apart from a
 * real failure.
 */
#include <fcntl.h>

#include <cerrno>

#include "core/platform/md_request.h"
#include "disk/disk/disk_internal.h"

namespace drav::disk {

DeviceSize DeviceBytesGet(const char *szPath, uint64_t *pBytes, bool fLog,
                          std::source_location where) {
    qlibc::Fd fd(open(szPath, O_RDONLY | O_CLOEXEC));
    if (!fd.Ok()) {
        // Checked before the logging, so an empty slot leaves no error line even with fLog set.
        if (errno == ENXIO) return DeviceSize::kAbsent;
        if (fLog) qlibc::LogAt(where, LOG_ERR, "Failed to open %s, errno=%m", szPath);
        return DeviceSize::kOpenFailed;
    }
    if (qlibc::platform::MdRequest().getSize64(fd.Get(), pBytes) != 0) {
        if (fLog) qlibc::LogAt(where, LOG_ERR, "Failed to ioctl %s, errno=%m", szPath);
        return DeviceSize::kIoctlFailed;
    }
    return DeviceSize::kOk;
}

}  // namespace drav::disk
