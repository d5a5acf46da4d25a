#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/cxx/dirs.h"
#include "core/cxx/owners.h"
#include "core/platform/machine.h"
#include "updater/programs/programs.h"
#include "updater/bios/bios.h"
#include "updater/boot/boot.h"

namespace {

// CMOS byte 0x60 of the upper bank tells the firmware to flash from the boot
// partition at its next start.
constexpr off_t kUpperIndexPort = 0x72;
constexpr off_t kUpperDataPort = 0x73;
constexpr unsigned char kFlashFlagIndex = 0x60;

constexpr const char kBiosDir[] = "BIOS_Update";
const struct {
    const char *name;
    const char *failure;
} kFiles[] = {
    {"bios.ROM", "Failed to move bios rom"},
    {"isflashx64.efi", "Failed to move bios flash tool"},
    {"platform.ini", "Failed to move bios flash tool config"},
};
constexpr size_t kFileCount = sizeof(kFiles) / sizeof(kFiles[0]);

// The firmware files copied to the boot partition, each logged when its copy
// fails (the flag is set all the same); true for each file that landed.
void CopyFiles(bool (&copied)[kFileCount]) {
    // The folder on the boot partition, mounted in /tmp: reached only as
    // root's own, so that a link planted on the way takes no file elsewhere.
    // It is closed when this returns, before the release: a descriptor still
    // open on the partition keeps it busy, and it would stay mounted.
    const qlibc::dirs::Make make{.mode = 0755};
    const qlibc::Fd biosDir(
        qlibc::dirs::OpenRootDir(std::string(DRAV_BOOT_MOUNT "/") + kBiosDir, &make));
    for (size_t i = 0; i < kFileCount; ++i) {
        copied[i] = biosDir.Ok() && qlibc::dirs::CopyFileAt(AT_FDCWD, kFiles[i].name, biosDir.Get(),
                                                            kFiles[i].name, {.all = true});
        if (!copied[i]) UPDT_LOG("%s, Err[%d]", kFiles[i].failure, errno);
    }
}

// What this run put in the firmware folder, taken back when the flag cannot be
// set: the update then rolls back, and no firmware of this patch is to stay
// on the boot partition (the folder goes too when nothing else is in it; a
// file of an earlier update that a copy replaced goes with it).
void TakeBack(const bool (&copied)[kFileCount]) {
    if (DRAVBootPartUnlock() != 0) {
        UPDT_LOG("Failed to mount boot partition");
        return;
    }
    {
        const qlibc::Fd boot(qlibc::dirs::OpenRootDir(DRAV_BOOT_MOUNT));
        const qlibc::Fd biosDir(boot.Ok() ? openat(boot.Get(), kBiosDir,
                                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                          : -1);
        if (biosDir.Ok()) {
            for (size_t i = 0; i < kFileCount; ++i)
                if (copied[i] && unlinkat(biosDir.Get(), kFiles[i].name, 0) != 0 && errno != ENOENT)
                    UPDT_LOG("fail to remove %s/%s, errno=%d", kBiosDir, kFiles[i].name, errno);
            (void)unlinkat(boot.Get(), kBiosDir, AT_REMOVEDIR);
        }
    }
    (void)DRAVBootPartLock();
}

// Sets the flag through the port: false with the failure's log line.
bool SetFlashFlag() {
    const qlibc::platform::MachineOps &machine = qlibc::platform::Machine();
    if (machine.makeNode("/dev/port", S_IFCHR | UPDT_BIOS_NODE_MODE, makedev(1, 4)) != 0 &&
        errno != EEXIST) {
        UPDT_LOG("fail to mknod /dev/port, errno=%d", errno);
        return false;
    }
    qlibc::Fd fd(machine.openNode("/dev/port", O_RDWR));
    if (!fd.Ok()) {
        perror("/dev/port open error");
        return false;
    }
    // A flag that did not reach the chip would leave the firmware unflashed
    // while the update reports it scheduled.
    bool ok = machine.writeByte(fd.Get(), kUpperIndexPort, kFlashFlagIndex) == 1 &&
              machine.writeByte(fd.Get(), kUpperDataPort, 0x01) == 1;
    if (!ok) UPDT_LOG("fail to write CMOS through /dev/port, errno=%d", errno);
    return ok;
}

}  // namespace

int UPDTBiosEfiSchedule(void) {
    if (DRAVBootPartUnlock() != 0) {
        UPDT_LOG("Failed to mount boot partition");
        return -1;
    }
    bool copied[kFileCount] = {};
    CopyFiles(copied);
    (void)DRAVBootPartLock();

    if (!SetFlashFlag()) {
        TakeBack(copied);
        return -1;
    }
    return 1;
}
