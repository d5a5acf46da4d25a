/*
 * Asks for the size in bytes of a block device through a descriptor opened read-only.
 */
#include <fcntl.h>
#include <unistd.h>

#include "core/cxx/owners.h"
#include "core/platform/md_request.h"
#include "storage/space/space_internal.h"

int DRAVSpaceDeviceSizeGet(const char *szDevPath, uint64_t *pSize) {
    if (szDevPath == nullptr || pSize == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::Fd fd(open(szDevPath, O_RDONLY | O_CLOEXEC));
    if (!fd.Ok()) return QLIBC_FAIL(QLIBC_E_OPEN);
    // The answer lands in a local first, so a failed request leaves the caller's value untouched.
    uint64_t bytes = 0;
    // BLKGETSIZE64 through the table of block requests, which the sandbox answers.
    if (qlibc::platform::MdRequest().getSize64(fd.Get(), &bytes) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get size of device : %s , errno = %m", szDevPath);
        return -1;
    }
    *pSize = bytes;
    return 0;
}
