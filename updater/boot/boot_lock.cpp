// The boot-partition lock: one System V semaphore shared with the appliance's
// other programs that change the boot partition, the kernel's install flag,
// and the mount on DRAV_BOOT_MOUNT.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "core/cxx/child.h"
#include "core/cxx/dirs.h"
#include "core/cxx/fixed.h"
#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "core/cxx/sem.h"
#include "updater/boot/boot.h"

namespace {

// Whether this process holds the semaphore. A holder whose flag could not be
// raised gives the semaphore back at once; the release at the end must then
// not give it back again, or it would raise the semaphore above 1 and let two
// programs in.
bool g_semHeld = false;

// Writes "1" or "0" to the install flag; false with its log line on failure.
bool WriteInstallFlag(char value, const char *szVerb) {
    qlibc::Fd fd(open(DRAV_INSTALL_FLAG, O_RDWR | O_CLOEXEC));
    if (!fd.Ok()) {
        DRAV_BOOT_LOG("failed to open %s", DRAV_INSTALL_FLAG);
        return false;
    }
    bool ok = qlibc::WriteAll(fd.Get(), &value, 1);
    if (!ok) DRAV_BOOT_LOG("failed to %s refcnt on %s", szVerb, DRAV_INSTALL_FLAG);
    return ok;
}

bool SemOp(int semId, short delta) {
    if (qlibc::sem::Step(semId, delta) == 0) return true;
    qlibc::Log(LOG_ERR, "semop fail semid %d errno %d\n", semId, errno);
    return false;
}

}  // namespace

// An existing set that cannot be got is a failure too: its id would be -1.
int DRAVBootSemGet(int *pSemId) {
    int id = qlibc::sem::Open(DRAV_BOOT_SEM_KEY, 1);
    if (id < 0) return 0;
    *pSemId = id;
    return 1;
}

int DRAVBootSemSignal(void) {
    int semId = -1;
    if (!DRAVBootSemGet(&semId)) {
        qlibc::Log(LOG_ERR, "DRAVBootSemGet fail\n");
        return 0;
    }
    if (!g_semHeld) return 1;  // nothing of ours to give back
    if (!SemOp(semId, 1)) return 0;
    g_semHeld = false;
    return 1;
}

int DRAVBootRelease(void) {
    int result = WriteInstallFlag('0', "dec") ? 1 : 0;
    if (!DRAVBootSemSignal()) qlibc::Log(LOG_ERR, "Signal fail");
    return result;
}

int DRAVBootPartMountSet(const char *szDevice, int mode) {
    if (mode == 0) {
        // Never the target of a link that an account put in /tmp.
        (void)umount2(DRAV_BOOT_MOUNT, UMOUNT_NOFOLLOW);
        (void)DRAVBootRelease();
        return 0;
    }
    char device[4096];
    qlibc::CopyCut(device, szDevice != nullptr ? szDevice : DRAV_BOOT_DEVICE);

    // Semaphore and flag failures are logged and the partition is mounted anyway.
    int semId = -1;
    if (!DRAVBootSemGet(&semId)) {
        qlibc::Log(LOG_ERR, "DRAVBootSemGet fail\n");
        qlibc::Log(LOG_ERR, "Wait fail");
    } else if (!SemOp(semId, -1)) {
        qlibc::Log(LOG_ERR, "Wait fail");
    } else {
        g_semHeld = true;
        if (!WriteInstallFlag('1', "inc")) (void)DRAVBootSemSignal();
    }

    // /tmp is every account's: the mount point is used only as root's own
    // folder (whatever an account put at the name first is taken away), and
    // the partition is mounted on the folder the walk opened, so that a link
    // swapped in meanwhile leads it nowhere else.
    const qlibc::dirs::Make make{.mode = 0755, .replacePlanted = true};
    const qlibc::Fd dir(qlibc::dirs::OpenRootDir(DRAV_BOOT_MOUNT, &make));
    if (!dir.Ok()) {
        DRAV_BOOT_LOG("failed to mkdir.");
        (void)DRAVBootRelease();
        return -1;
    }
    const std::string at = qlibc::proc::FdPath(dir.Get());
    if (mount(device, at.c_str(), "ext2", MS_SILENT, nullptr) == 0) return 0;
    // Busy: mounted already (or in use); vfat would fail the same way.
    if (errno != EBUSY) {
        if (mount(device, at.c_str(), "vfat", MS_SILENT, nullptr) == 0) return 0;
        int e = errno;
        if (e != EBUSY)
            DRAV_BOOT_LOG("failed to mount boot device %s %s (errno:%d)", device, DRAV_BOOT_MOUNT,
                          e);
    }
    (void)DRAVBootRelease();
    return -1;
}

int DRAVBootPartUnlock(void) {
    return DRAVBootPartMountSet(DRAV_BOOT_DEVICE, 1);
}

int DRAVBootPartLock(void) {
    return DRAVBootPartMountSet(DRAV_BOOT_DEVICE, 0);
}
