#include <fcntl.h>
#include <unistd.h>

#include "share/ea/eas_internal.h"

int DRAVEASLockSet(DRAV_EA_STREAM *pStream, int lockMode) {
    if (!drav::eas::Usable(pStream) || lockMode < DRAV_EAS_LOCK_READ ||
        lockMode > DRAV_EAS_LOCK_NONE)
        return QLIBC_FAIL(QLIBC_E_PARAM);
    static constexpr short kTypes[] = {F_RDLCK, F_WRLCK, F_UNLCK};
    struct flock lock = {};
    lock.l_type = kTypes[lockMode];
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, however long it grows
    lock.l_pid = getpid();
    // Never wait: a writer must fail at once while another process reads.
    if (fcntl(pStream->fd, F_SETLK, &lock) != 0) return QLIBC_FAIL(QLIBC_E_LOCK);
    pStream->lockMode = lockMode;
    return 0;
}
