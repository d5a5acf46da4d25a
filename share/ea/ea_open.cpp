#include <fcntl.h>

#include <cerrno>

#include "share/ea/ea_ops_internal.h"

int DRAVEAOpen(int type, const char *szPath, const char *szStream, int flags) {
    if (szPath == nullptr || szStream == nullptr) {
        errno = ENOENT;
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    char stream[drav::ea::kPathMax];
    if (DRAVEAPathGet(type, szPath, szStream, stream, sizeof(stream)) != 0) return -1;
    if (flags & O_CREAT) {
        char dir[drav::ea::kPathMax];
        if (DRAVEADirPathGet(type, szPath, dir, sizeof(dir)) != 0) return -1;
        if (DRAVEAMkdir(type == DRAV_EA_PATH_DIR, dir) != 0) return -1;
    }
    // Root opens these: a link planted at a stream's place is never followed.
    flags |= O_NOFOLLOW | O_CLOEXEC;
    if (type == DRAV_EA_PATH_DIR) return open(stream, flags, 0777);
    int fd = open(stream, flags & ~O_CREAT, 0777);
    if (fd >= 0 || errno != ENOENT) return fd;
    (void)DRAVEAUpgrade(szPath, szStream);
    return open(stream, flags, 0777);
}

int DRAVEATypeOpen(int type, const char *szPath, const char *szStream, int flags, unsigned kind) {
    if (szPath == nullptr || szStream == nullptr || kind > 1) {
        errno = ENOENT;
        return QLIBC_FAIL(QLIBC_E_PARAM);
    }
    if (kind == 0) return DRAVEAOpen(type, szPath, szStream, flags);
    char ad[drav::ea::kPathMax];
    if (DRAVEATypePathGet(type, szPath, szStream, ad, sizeof(ad), kind) != 0) {
        errno = ENOENT;
        return -1;
    }
    int fd = open(ad, (flags & ~O_CREAT) | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        QLIBC_ERR(QLIBC_E_NOENT);
        errno = ENOENT;
    }
    return fd;
}
