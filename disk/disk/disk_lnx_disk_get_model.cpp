#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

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
            int e = errno;
            QLIBC_LOG(LOG_ERR, "Failed to open %s. %d (%s)", szPath, e, strerror(e));
            return -1;
        }
    }
    std::string model = std::string("/sys/block/") + drav::disk::BaseName(szPath) + "/device/model";
    qlibc::FilePtr fp(fopen(model.c_str(), "re"));
    if (fp == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed to open %s", model.c_str());
        return -1;
    }
    memset(szBuf, 0, static_cast<size_t>(cbBuf));
    if (fgets(szBuf, cbBuf, fp.get()) == nullptr) {
        QLIBC_LOG(LOG_ERR, "Failed get disk model");
        return -1;
    }
    szBuf[strcspn(szBuf, "\n")] = '\0';
    return 0;
}
