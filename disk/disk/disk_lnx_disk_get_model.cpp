/*
 * Copies a disk's model text from sysfs into the caller's buffer, once an open has shown that the
 * device is there. The part of the path behind the last '/' picks the sysfs entry. The buffer
 * stays untouched when the device or its model file cannot be opened.
 */
#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "core/cxx/fixed.h"
#include "core/cxx/paths.h"
#include "core/cxx/small_file.h"
#include "disk/disk/disk_internal.h"

int DRAVDiskLnxDiskGetModel(const char *szPath, char *szBuf, int cbBuf) {
    if (szPath == nullptr || szBuf == nullptr || cbBuf < 1) {
        QLIBC_LOG(LOG_ERR, "Bad parameters.");
        return -1;
    }
    {
        // Only to prove that the device is there.
        qlibc::Fd fd(open(szPath, O_RDONLY | O_CLOEXEC));
        if (!fd.Ok()) {
            // Saved first, since strerror may change errno before the message is written.
            int e = errno;
            QLIBC_LOG(LOG_ERR, "Failed to open %s. %d (%s)", szPath, e, strerror(e));
            return -1;
        }
    }
    std::string model = "/sys/block/" + std::string(qlibc::CutLast(szPath).name) + "/device/model";
    std::string line;
    const qlibc::FirstLineIs read =
        qlibc::FirstLine(model.c_str(), &line, static_cast<size_t>(cbBuf) - 1);
    if (read == qlibc::FirstLineIs::kNoFile) {
        QLIBC_LOG(LOG_ERR, "Failed to open %s", model.c_str());
        return -1;
    }
    // Cleared before the result is judged, so that a model file without a readable line leaves an
    // empty string, not old text.
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    if (read != qlibc::FirstLineIs::kRead) {
        QLIBC_LOG(LOG_ERR, "Failed get disk model");
        return -1;
    }
    (void)qlibc::CopyCut(szBuf, cbBuf, line);  // it fits: at most cbBuf - 1 bytes
    return 0;
}
