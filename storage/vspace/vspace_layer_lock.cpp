#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/cxx/lock.h"
#include "core/cxx/owners.h"
#include "storage/vspace/vspace_internal.h"

int DRAVVirtualSpaceLayerLock(int mode, FILE **ppLock) {
    using namespace drav::vspace;
    if (ppLock == nullptr ||
        (mode != DRAV_VSPACE_LOCK_SHARED && mode != DRAV_VSPACE_LOCK_EXCLUSIVE)) {
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // A file in a directory anyone may write: no link is followed and nothing
    // found there is emptied.
    qlibc::Fd fd(open(kLockFile, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    qlibc::FilePtr fp(fd.Ok() ? fdopen(fd.Get(), "w") : nullptr);
    if (fp == nullptr) {
        QLIBC_LOG(LOG_ERR, "failed to fopen %s, errno=%m", kLockFile);
        return -1;
    }
    (void)fd.Release();  // the stream's now
    const int op = mode == DRAV_VSPACE_LOCK_SHARED ? LOCK_SH : LOCK_EX;
    // A holder gets about ten seconds before we give up; the caller keeps the
    // stream, and with it the lock, until DRAVVirtualSpaceLayerUnlock.
    if (qlibc::FlockWithin(fileno(fp.get()), op, 10, [] {
            QLIBC_LOG(LOG_ERR, "failed to lock %s, errno=%m", kLockFile);
        }) != 0)
        return -1;
    *ppLock = fp.release();
    return 0;
}
