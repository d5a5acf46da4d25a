#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/cxx/owners.h"
#include "core/lock/lock_internal.h"

namespace {

constexpr const char *kLockDir = "/tmp/lock/";

bool IsDirectory(const char *path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace qlibc::lock {

int CheckDir(const QLIBLOCKENTRY *table) {
    if (!IsDirectory(kLockDir)) {
        // 0755 whatever the umask: other programs of the appliance open the lock files.
        bool made = mkdir(kLockDir, 0755) == 0 || (errno == EEXIST && IsDirectory(kLockDir));
        if (!made || chmod(kLockDir, 0755) != 0) return QLIBC_FAIL(QLIBC_E_LOCKDIR);
    }
    for (const QLIBLOCKENTRY *row = table; row->bit != 0; ++row) {
        struct stat st;
        if (lstat(row->path, &st) == 0 && S_ISREG(st.st_mode)) continue;
        // Never truncated, and never through a link that someone left in /tmp.
        const qlibc::Fd made(open(row->path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!made.Ok()) return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    return 0;
}

}  // namespace qlibc::lock

int QLIBCFileLockCheckDir(void) {
    return qlibc::lock::CheckDir(qlibc::lock::g_table);
}
