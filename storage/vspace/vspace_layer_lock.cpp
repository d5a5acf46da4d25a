#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/cxx/lock.h"
#include "storage/vspace/vspace_internal.h"

int DRAVVirtualSpaceLayerLock(int mode, FILE **ppLock) {
    using namespace drav::vspace;
    if (ppLock == nullptr ||
        (mode != DRAV_VSPACE_LOCK_SHARED && mode != DRAV_VSPACE_LOCK_EXCLUSIVE)) {
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // A file in a directory anyone may write: no link is followed and nothing
    // found there is emptied.
    int fd = open(kLockFile, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    FILE *fp = fd >= 0 ? fdopen(fd, "w") : nullptr;
    if (fp == nullptr) {
        if (fd >= 0) close(fd);
        QLIBC_LOG(LOG_ERR, "failed to fopen %s, errno=%m", kLockFile);
        return -1;
    }
    const int op = mode == DRAV_VSPACE_LOCK_SHARED ? LOCK_SH : LOCK_EX;
    // A holder gets about ten seconds before we give up.
    if (qlibc::FlockWithin(fileno(fp), op, 10, [] {
            QLIBC_LOG(LOG_ERR, "failed to lock %s, errno=%m", kLockFile);
        }) == 0) {
        *ppLock = fp;
        return 0;
    }
    fclose(fp);
    return -1;
}
