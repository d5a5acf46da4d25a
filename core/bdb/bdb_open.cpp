#include "core/bdb/bdb_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Whether the file at szPath is plainly not a database of the engine: a regular
// file whose first page carries none of the engine's magic numbers. The engine
// also gives EINVAL for open flags it refuses and for damaged files of its own
// format; those are never removed.
bool IsForeignFormat(const char *szPath) {
    int fd = open(szPath, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    unsigned char head[16] = {};
    bool foreign = false;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ssize_t n = pread(fd, head, sizeof(head), 0);
        if (n >= 0) {
            uint32_t magic = 0;
            if (n == static_cast<ssize_t>(sizeof(head))) memcpy(&magic, head + 12, sizeof(magic));
            uint32_t swapped = __builtin_bswap32(magic);
            foreign = true;
            // B-tree, hash, queue and heap files, in either byte order.
            for (uint32_t m : {0x053162u, 0x061561u, 0x042253u, 0x074582u})
                if (magic == m || swapped == m) foreign = false;
        }
    }
    (void)close(fd);
    return foreign;
}

}  // namespace

QLIBBDB *QLIBCBdbOpen(const char *szPath, int flags, int fDup) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(szPath[0] != '\0', "'\\0' != szPath[0]"))
        return nullptr;
    auto *pDb = static_cast<QLIBBDB *>(calloc(1, sizeof(QLIBBDB)));
    if (pDb == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    BTREEINFO info;
    memset(&info, 0, sizeof(info));
    info.flags = R_DUP;
    errno = 0;
    DB *db = dbopen(szPath, flags, 0644, DB_BTREE, fDup == 1 ? &info : nullptr);
    if (db != nullptr) {
        // The caches are read by every program and written only by root: a
        // file that others may write would let anyone plant records in them.
        // A stricter mode (a cache of secrets) stays.
        struct stat st;
        if (geteuid() == 0 && fstat(db->fd(db), &st) == 0 && (st.st_mode & 0133) != 0 &&
            fchmod(db->fd(db), st.st_mode & 0644) != 0)
            QLIBC_LOG(LOG_ERR, "errno=%d/%m, chmod failed.", errno);
        pDb->db = db;
        pDb->cursorMode = QLIBBDB_CURSOR_NEXT;
        return pDb;
    }
    int err = errno;
    free(pDb);
    switch (err) {
        case EACCES:
            return QLIBC_FAIL_AS(QLIBC_E_ACCESS, nullptr);
        case ENOSPC:
            return QLIBC_FAIL_AS(QLIBC_E_NOSPACE, nullptr);
        case ENOENT:
            return QLIBC_FAIL_AS(QLIBC_E_NOENT, nullptr);
        case EINVAL:
            if (IsForeignFormat(szPath)) {
                // Removed so that a caller that opens again with create starts afresh.
                QLIBC_ERR(QLIBC_E_DBFORMAT);
                QLIBC_LOG(LOG_ERR, "[%s] format error, remove it.", szPath);
                (void)unlink(szPath);
                return nullptr;
            }
            break;
        default:
            break;
    }
    errno = err;
    QLIBC_LOG(LOG_NOTICE, "errno=%d/%m, dbopen failed.", err);
    return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
}
