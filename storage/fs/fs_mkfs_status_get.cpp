/*
 * Reports the progress of a mkfs from the first line of a file in /tmp named after the device. The
 * line reads "done/total", and the outputs are set only when both numbers parse.
 */
#include <cstdio>
#include <string>

#include "core/cxx/small_file.h"
#include "storage/storage_internal.h"

int DRAVFSMkfsStatusGet(const char *szDevPath, uint64_t *pDone, uint64_t *pTotal) {
    if (szDevPath == nullptr || pDone == nullptr || pTotal == nullptr)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    // Inner slashes become dots: "/dev/vg1/volume_1" leads to "/tmp/mkfs.progress.vg1.volume_1".
    char name[256];
    (void)DRAVFSProgressDevNameGet(szDevPath, name, sizeof(name));
    std::string file = std::string("/tmp/mkfs.progress.") + name;
    std::string line;
    if (qlibc::FirstLine(file.c_str(), &line, 63) == qlibc::FirstLineIs::kNoFile) {
        // A file that does not exist gets its own error code, apart from one that would not open.
        QLIBC_ERR(errno == ENOENT ? QLIBC_E_NOENT : QLIBC_E_OPEN);
        QLIBC_LOG(LOG_DEBUG, "Failed to open file: %s , errno : %m", file.c_str());
        return -1;
    }
    unsigned long done, total;
    if (sscanf(line.c_str(), "%lu/%lu", &done, &total) != 2) {
        QLIBC_ERR(QLIBC_E_SYSCALL);
        QLIBC_LOG(LOG_ERR, "Failed to sscanf '%s' from file: %s , errno : %m", line.c_str(),
                  file.c_str());
        return -1;
    }
    *pDone = done;
    *pTotal = total;
    return 0;
}
