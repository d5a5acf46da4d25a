/*
 * Serialises storage actions with System V semaphores, one per lock file named in a table of bits.
 * DRAVSpaceLock makes the folders and the file, turns the file into a key, opens the semaphore and
 * takes it; the id it returns must go to DRAVSpaceUnlock, which gives it back. RootDir is the
 * shared step by which the folders are opened. A separate query tells whether a disk list mixes
 * container types.
 */
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/dirs.h"
#include "core/cxx/paths.h"
#include "core/cxx/sem.h"
#include "storage/space/space_internal.h"

namespace {

constexpr struct {
    int bit;
    const char *file;
} kSpaceLockTable[] = {
    {0x1, "/tmp/space/lock/action_batch.lock"},
    {0x80, "/tmp/space/lock/action_service.lock"},
    {0x2, "/tmp/space/lock/action_lvm_vg.lock"},
    {0x4, "/tmp/space/lock/action_iscsi_progress.lock"},
    {0x8, "/tmp/space/lock/action_iscsi_lun_conf.lock"},
    {0x10, "/tmp/space/lock/action_iscsi_trg_conf.lock"},
    {0x20, "/tmp/space/lock/action_iscsi_mapping_conf.lock"},
    {0x40, "/tmp/space/lock/action_iscsi_acl_conf.lock"},
    {0x100, "/tmp/space/lock/action_lunbkpfile_conf.lock"},
    {0x200, "/tmp/space/lock/action_iscsi_family_conf.lock"},
    {0x400, "/tmp/space/lock/action_iscsi_snapshot_progress.lock"},
};

constexpr char kLockDir[] = "/tmp/space/lock";

// Only root's programs take the storage locks.
constexpr int kSemMode = 0600;

}  // namespace

namespace drav::space {

qlibc::Fd RootDir(const char *szDir, mode_t mode) {
    // Every program finds its locks and the space files by these names: what
    // an account made there first (a link, a folder of its own) is taken away
    // and the folder made as root's own.
    const qlibc::dirs::Make make{.mode = mode, .replacePlanted = true};
    return qlibc::dirs::OpenRootDir(szDir, &make);
}

}  // namespace drav::space

// The bit is compared whole, not as a mask: 0x80 finds its row, while 0x3 matches none and gives
// null.
const char *DRAVSpaceLockPathGet(int bit) {
    for (const auto &row : kSpaceLockTable)
        if (row.bit == bit) return row.file;
    return nullptr;
}

int DRAVSpaceTmpFolderCreate(void) {
    const qlibc::Fd dir(drav::space::RootDir(drav::space::kSpaceDir, 0755));
    if (!dir.Ok()) {
        QLIBC_LOG(LOG_ERR, "Failed to mkdir : /tmp/space , errno=%m");
        return -1;
    }
    return 0;
}

int DRAVSpaceLock(int bit, int timeoutSec) {
    // The parent folder comes first; if it fails, the empty Fd sends both failures through the
    // check below.
    const qlibc::Fd dir(DRAVSpaceTmpFolderCreate() == 0 ? drav::space::RootDir(kLockDir, 0755)
                                                        : qlibc::Fd());
    if (!dir.Ok()) {
        QLIBC_LOG(LOG_ERR, "Failed to mkdir : %s , errno=%m", kLockDir);
        return QLIBC_FAIL(QLIBC_E_OPEN);
    }
    const char *file = DRAVSpaceLockPathGet(bit);
    if (file == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // Made in the folder the walk opened, never through a link; the path is
    // then root's alone from "/" down, so the key names the same file.
    const std::string name(qlibc::CutLast(file).name);
    // ftok reads the file's own identity, so the file must exist first. An existing one is kept,
    // as a recreated file could yield another key and so another semaphore.
    if (faccessat(dir.Get(), name.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) {
        qlibc::Fd fd(
            openat(dir.Get(), name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd.Ok()) {
            QLIBC_LOG(LOG_ERR, "failed to fopen(%s), errno=%m", file);
            QLIBC_LOG(LOG_ERR, "failed to ftok(%s), errno=%m", file);
            return -1;
        }
    }
    key_t key = ftok(file, 0);
    if (key == -1) {
        QLIBC_LOG(LOG_ERR, "failed to ftok(%s), errno=%m", file);
        return -1;
    }
    // Tells which step of Open failed, and so which message fits.
    qlibc::sem::OpenFault fault = qlibc::sem::OpenFault::kCreate;
    int id = qlibc::sem::Open(key, 1, &fault, kSemMode);
    if (id < 0) {
        if (fault == qlibc::sem::OpenFault::kInit)
            QLIBC_LOG(LOG_ERR, "semctl fail (%s) errno = %m", file);
        else if (fault == qlibc::sem::OpenFault::kOpen)
            QLIBC_LOG(LOG_ERR, "semget fail (%s) errno = %m", file);
        return -1;
    }
    // Taking is a step of -1, waiting up to timeoutSec; EAGAIN means the time ran out and is
    // reported as a timeout, not logged as a failure.
    if (qlibc::sem::Step(id, -1, timeoutSec) != 0) {
        if (errno == EAGAIN) return QLIBC_FAIL(QLIBC_E_TIMEOUT);
        QLIBC_LOG(LOG_ERR, "semop fail semid %X errno = %m\n", id);
        return -1;
    }
    return id;
}

void DRAVSpaceUnlock(int id) {
    // Refuses the negative result of a failed DRAVSpaceLock; 0 is a valid semaphore id.
    if (id < 0) {
        QLIBC_ERR(QLIBC_E_PARAM);
        return;
    }
    if (qlibc::sem::Step(id, 1) != 0) QLIBC_LOG(LOG_ERR, "semop fail semid %d errno = %m\n", id);
}

int DRAVSpaceIsCrossEbox(const QLIBSZLIST *pDisks) {
    // A null list and a failed lookup both answer 0, so 0 does not prove that the disks share one
    // container type.
    if (pDisks == nullptr) return 0;
    SPACE_CONTAINER_TYPE kind = {};
    if (DRAVSpaceDiskListContainerType(pDisks, &kind) != 0) {
        QLIBC_LOG(LOG_ERR, "Failed to get disk container type");
        return 0;
    }
    return kind.kind == DRAV_SPACE_CONTAINER_MIXED ? 1 : 0;
}
