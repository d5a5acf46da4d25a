#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/lock/lock_internal.h"

namespace {

constexpr const char *kLockDir = "/tmp/lock";

}  // namespace

namespace qlibc::lock {

int CheckDir(const QLIBLOCKENTRY *table) {
    // /tmp is every account's: the folder is used only as root's own, and
    // whatever an account made at its name first (a link, a folder of its
    // own) is taken away, or every lock file would be made where it leads.
    // 0755 whatever the umask: other programs of the appliance open the lock files.
    const dirs::Make make{.mode = 0755, .replacePlanted = true};
    const Fd dir(dirs::OpenRootDir(kLockDir, &make));
    if (!dir.Ok()) return QLIBC_FAIL(QLIBC_E_LOCKDIR);
    for (const QLIBLOCKENTRY *row = table; row->bit != 0; ++row) {
        const char *name = strrchr(row->path, '/') + 1;
        struct stat st;
        if (fstatat(dir.Get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            continue;
        // Never truncated, and never through a link.
        const Fd made(openat(dir.Get(), name, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!made.Ok()) return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    return 0;
}

}  // namespace qlibc::lock

int QLIBCFileLockCheckDir(void) {
    return qlibc::lock::CheckDir(qlibc::lock::g_table);
}
