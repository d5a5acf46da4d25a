#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cstring>

#include "core/cxx/dirs.h"
#include "core/cxx/log.h"
#include "core/cxx/owners.h"
#include "core/cxx/paths.h"
#include "core/cxx/watch.h"
#include "core/lock/lock_internal.h"

namespace {

constexpr const char *kLockDir = "/tmp/lock";
// Root's alone, whatever the umask.
constexpr mode_t kLockMode = 0600;

// The lock directory as a whole check of a table last found it, untouched
// through that check and older than the clock's tick when it began: an entry
// made, removed or renamed since then stamps the directory anew, so the same
// stat proves every lock file of the table still there.
// While no notice came since `mark`, the directory is as found without a stat.
struct CheckedDir {
    const QLIBLOCKENTRY *table = nullptr;
    struct stat dir = {};
    bool watched = false;
    unsigned long mark = 0;
};
CheckedDir g_checkedDirs[2];

bool SameDir(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_ctim.tv_sec == b.st_ctim.tv_sec &&
           a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

bool Before(const struct timespec &t, const struct timespec &tick) {
    return t.tv_sec < tick.tv_sec || (t.tv_sec == tick.tv_sec && t.tv_nsec < tick.tv_nsec);
}

CheckedDir *SlotOf(const QLIBLOCKENTRY *table) {
    for (CheckedDir &c : g_checkedDirs)
        if (c.table == table) return &c;
    return nullptr;
}

// Whether a lock file is root's alone: an account that could open it could
// hold it, and keep root from its lock for as long as it likes.
bool RootsAlone(const struct stat &st) {
    return S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1 &&
           (st.st_mode & 07777) == kLockMode;
}

// A lock file of root's that others can open (an earlier version made them
// 0666 less the umask) is made root's alone through its descriptor. Whatever
// an account left at the name, which only a folder others can write lets it
// do, gives way to a file of root's (dirs::OpenRootFile). False when neither
// holds: a file of another owner in a folder only root can write.
bool PutRight(const char *szPath) {
    const qlibc::Fd fd(qlibc::dirs::OpenRootFile(szPath, O_RDONLY | O_CREAT, {.mode = kLockMode}));
    struct stat st;
    if (!fd.Ok() || fstat(fd.Get(), &st) != 0) return false;
    if (st.st_uid != 0 || st.st_nlink != 1) {
        QLIBC_LOG(LOG_ERR, "refused %s: uid %u, %u link(s)", szPath,
                  static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_nlink));
        return false;
    }
    return RootsAlone(st) || fchmod(fd.Get(), kLockMode) == 0;
}

}  // namespace

namespace qlibc::lock {

bool DirQuietAt(const QLIBLOCKENTRY *table, unsigned long now) {
    const CheckedDir *slot = SlotOf(table);
    return slot != nullptr && slot->watched && slot->mark == now;
}

int CheckDirForTake(const QLIBLOCKENTRY *table) {
    // Watched before the look: a change after it is told.
    const bool watched = watch::Add(kLockDir);
    const unsigned long mark = watch::Now();
    struct stat first;
    // The name itself, never what a link there leads to: a link is never the folder.
    const bool seen = lstat(kLockDir, &first) == 0 && S_ISDIR(first.st_mode);
    CheckedDir *slot = SlotOf(table);
    if (seen && slot != nullptr && SameDir(first, slot->dir)) {
        slot->watched = watched;
        slot->mark = mark;
        return 0;
    }
    if (slot != nullptr) slot->watched = false;
    struct timespec tick;
    const bool timed = clock_gettime(CLOCK_REALTIME_COARSE, &tick) == 0;
    if (seen && !timed) return CheckDir(table);
    if (seen) (void)lstat(kLockDir, &first);
    if (int rc = CheckDir(table)) return rc;
    struct stat after;
    if (!seen || lstat(kLockDir, &after) != 0 || !SameDir(first, after) ||
        !Before(first.st_mtim, tick) || !Before(first.st_ctim, tick))
        return 0;
    if (slot == nullptr) slot = SlotOf(nullptr);
    if (slot != nullptr) *slot = {table, first, watched, mark};
    return 0;
}

int CheckDir(const QLIBLOCKENTRY *table) {
    // /tmp is every account's: the folder is used only as root's own, and
    // whatever an account made at its name first (a link, a folder of its
    // own) is taken away, or every lock file would be made where it leads.
    // 0755 whatever the umask: the programs of the appliance look in the folder;
    // the lock files in it are root's alone.
    const dirs::Make make{.mode = 0755, .replacePlanted = true};
    const Fd dir(dirs::OpenRootDir(kLockDir, &make));
    if (!dir.Ok()) return QLIBC_FAIL(QLIBC_E_LOCKDIR);
    // Only root puts a lock file right; another process takes what is there.
    const bool root = geteuid() == 0;
    for (const QLIBLOCKENTRY *row = table; row->bit != 0; ++row) {
        const std::string name(CutLast(row->path).name);
        struct stat st;
        if (fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode)) {
            if (root && !RootsAlone(st) && !PutRight(row->path)) return QLIBC_FAIL(QLIBC_E_OPEN);
            continue;
        }
        // Never truncated, never through a link, never held by a fifo.
        const Fd made(openat(dir.Get(), name.c_str(),
                             O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kLockMode));
        if (!made.Ok()) return QLIBC_FAIL(QLIBC_E_OPEN);
        if (root && fstat(made.Get(), &st) == 0 && !RootsAlone(st) && !PutRight(row->path))
            return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    return 0;
}

}  // namespace qlibc::lock

int QLIBCFileLockCheckDir(void) {
    return qlibc::lock::CheckDir(qlibc::lock::g_table);
}
