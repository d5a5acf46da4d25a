#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "core/cxx/dirs.h"
#include "core/cxx/lock.h"
#include "core/cxx/owners.h"
#include "storage/vspace/vspace_internal.h"

namespace {

constexpr mode_t kLayerLockMode = 0600;

}  // namespace

int DRAVVirtualSpaceLayerLock(int mode, FILE **ppLock) {
    using namespace drav::vspace;
    if (ppLock == nullptr ||
        (mode != DRAV_VSPACE_LOCK_SHARED && mode != DRAV_VSPACE_LOCK_EXCLUSIVE)) {
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    // A file in a directory anyone may write: root's own file there, made or
    // found, never emptied; whatever an account left at the name is taken back
    // (never followed). Root's alone: an account that could open it could
    // hold the lock against every writer (one of an earlier version, made
    // 0644, is put right).
    qlibc::Fd fd(
        qlibc::dirs::OpenRootFile(kLockFile, O_WRONLY | O_CREAT, {.mode = kLayerLockMode}));
    struct stat st;
    if (fd.Ok() && fstat(fd.Get(), &st) == 0 && (st.st_mode & 07777) != kLayerLockMode)
        (void)fchmod(fd.Get(), kLayerLockMode);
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
