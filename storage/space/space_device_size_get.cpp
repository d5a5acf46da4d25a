#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "storage/space/space_internal.h"

int DRAVSpaceDeviceSizeGet(const char *szDevPath, uint64_t *pSize) {
    if (szDevPath == nullptr || pSize == nullptr) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return -1;
    }
    int fd = open(szDevPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        QLIBC_ERR(QLIBC_E_OPEN);
        return -1;
    }
    uint64_t bytes = 0;
    int rc = ioctl(fd, BLKGETSIZE64, &bytes);
    close(fd);
    if (rc != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get size of device : %s , errno = %m", szDevPath);
        return -1;
    }
    *pSize = bytes;
    return 0;
}
