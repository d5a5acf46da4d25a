#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/bdb/bdb_check.h"
#include "core/bdb/bdb_internal.h"
#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/file/file_internal.h"

namespace {

// A file that changes between its check and the engine's open (a rebuilder
// moved a new one over it) is checked again, a few times at most.
constexpr int kOpenTries = 3;

// The engine's open of a file that was judged; nullptr with errno set, or
// with errno 0 when the file it opened is not the one judged.
DB *EngineOpen(const char *szPath, int flags, int fDup, bool wasChecked,
               const struct stat &checked) {
    BTREEINFO info;
    memset(&info, 0, sizeof(info));
    info.flags = R_DUP;
    errno = 0;
    DB *db = dbopen(szPath, flags, 0644, DB_BTREE, fDup == 1 ? &info : nullptr);
    if (db == nullptr || qlibc::bdb::MayUse(db->fd(db), wasChecked, checked)) return db;
    (void)db->close(db);
    errno = 0;
    return nullptr;
}

// A file in a folder that every account can write (/tmp: the caches) is
// reached only through that folder opened as root's way opens it: a file
// found foreign goes only when it is root's own, and a name freed for the
// engine's create is taken back from whatever an account left there. A
// path whose way passes no such folder is the system's own, where only root
// leaves entries.
void RemoveForeign(const char *szPath, bool shared) {
    if (shared)
        (void)qlibc::dirs::RemoveRootFile(szPath);
    else
        (void)unlink(szPath);
}

bool FreeName(const char *szPath, bool shared) {
    if (shared) return qlibc::dirs::FreeRootName(szPath);
    return unlink(szPath) == 0 || errno == ENOENT;
}

// The flags of the engine's open: in such a folder a create is new (O_EXCL)
// and an open of the file found sound creates nothing, so that whatever an
// account plants at the name after the check is met and never followed.
int EngineFlags(int flags, bool shared, qlibc::bdb::FileState state) {
    if (!shared || (flags & O_CREAT) == 0 || (flags & O_EXCL) != 0) return flags;
    return state == qlibc::bdb::FileState::kSound ? flags & ~O_CREAT : flags | O_EXCL;
}

}  // namespace

QLIBBDB *QLIBCBdbOpen(const char *szPath, int flags, int fDup) {
    using qlibc::bdb::FileState;
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath") ||
        !QLIBC_CHECK_ARG(szPath[0] != '\0', "'\\0' != szPath[0]"))
        return nullptr;
    qlibc::MallocPtr<QLIBBDB> handle(static_cast<QLIBBDB *>(calloc(1, sizeof(QLIBBDB))));
    if (handle == nullptr) return QLIBC_FAIL_AS(QLIBC_E_NOMEM, nullptr);
    const bool shared = qlibc::file::InSharedFolder(szPath);
    DB *db = nullptr;
    int err = 0;
    for (int tries = 0; db == nullptr && tries < kOpenTries; ++tries) {
        struct stat checked = {};
        FileState state = qlibc::bdb::CheckFile(szPath, &checked);
        // There root's own file has one link: another name of a file of
        // root's is planted too.
        if (shared && (state == FileState::kForeign || state == FileState::kSound) &&
            checked.st_nlink != 1)
            state = FileState::kDamaged;
        switch (state) {
            case FileState::kForeign:
                // Removed so that a caller that opens again with create starts afresh.
                QLIBC_ERR(QLIBC_E_DBFORMAT);
                QLIBC_LOG(LOG_ERR, "[%s] format error, remove it.", szPath);
                RemoveForeign(szPath, shared);
                return nullptr;
            case FileState::kUnchecked:
                QLIBC_LOG(LOG_ERR, "[%s] cannot be checked, not opened.", szPath);
                return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
            case FileState::kNoDescriptor:
                QLIBC_LOG(LOG_NOTICE, "errno=%d/%m, dbopen failed.", errno);
                return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
            case FileState::kDamaged:
                // Damaged, planted or not root's own: never read. An open with create
                // is the rebuild of the cache, which then starts from an empty file.
                if (!(flags & O_CREAT)) {
                    QLIBC_LOG(LOG_ERR, "[%s] damaged, refused.", szPath);
                    return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
                }
                QLIBC_LOG(LOG_ERR, "[%s] damaged, removed for a rebuild.", szPath);
                if (!FreeName(szPath, shared)) return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
                break;
            case FileState::kAbsent:
            case FileState::kSound:
                break;
        }
        const int engineFlags = EngineFlags(flags, shared, state);
        db = EngineOpen(szPath, engineFlags, fDup, state == FileState::kSound, checked);
        err = errno;
        // The name changed between the check and the open: it is checked again.
        if (db == nullptr && engineFlags != flags && (err == EEXIST || err == ENOENT)) err = 0;
        if (db == nullptr && err != 0) break;
    }
    if (db != nullptr) {
        // The caches are read by every program and written only by root: a
        // file that others may write would let anyone plant records in them.
        // A stricter mode (a cache of secrets) stays.
        struct stat st;
        if (geteuid() == 0 && fstat(db->fd(db), &st) == 0 && (st.st_mode & 0133) != 0 &&
            fchmod(db->fd(db), st.st_mode & 0644) != 0)
            QLIBC_LOG(LOG_ERR, "errno=%d/%m, chmod failed.", errno);
        handle->db = db;
        handle->cursorMode = QLIBBDB_CURSOR_NEXT;
        return handle.release();
    }
    switch (err) {
        case EACCES:
            return QLIBC_FAIL_AS(QLIBC_E_ACCESS, nullptr);
        case ENOSPC:
            return QLIBC_FAIL_AS(QLIBC_E_NOSPACE, nullptr);
        case ENOENT:
            return QLIBC_FAIL_AS(QLIBC_E_NOENT, nullptr);
        case 0:
            // It kept changing under the check, or it is not root's own.
            QLIBC_LOG(LOG_ERR, "[%s] changed while it was checked, not opened.", szPath);
            return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
        default:
            break;
    }
    errno = err;
    QLIBC_LOG(LOG_NOTICE, "errno=%d/%m, dbopen failed.", err);
    return QLIBC_FAIL_AS(QLIBC_E_OPEN, nullptr);
}
