#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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

}  // namespace

int UPDTBiosEfiSchedule(void) {
    if (DRAVBootPartUnlock() != 0) {
        UPDT_LOG("Failed to mount boot partition");
        return -1;
    }
    // The folder on the boot partition, mounted in /tmp: reached only as
    // root's own, so that a link planted on the way takes no file elsewhere.
    const qlibc::dirs::Make make{.mode = 0755};
    const qlibc::Fd biosDir(qlibc::dirs::OpenRootDir(DRAV_BOOT_MOUNT "/BIOS_Update", &make));
    // A failed copy is only logged; the flag below is set all the same.
    static const struct {
        const char *name;
        const char *failure;
    } kFiles[] = {
        {"bios.ROM", "Failed to move bios rom"},
        {"isflashx64.efi", "Failed to move bios flash tool"},
        {"platform.ini", "Failed to move bios flash tool config"},
    };
    for (const auto &f : kFiles)
        if (!biosDir.Ok() ||
            !qlibc::dirs::CopyFileAt(AT_FDCWD, f.name, biosDir.Get(), f.name, {.all = true}))
            UPDT_LOG("%s, Err[%d]", f.failure, errno);
    (void)DRAVBootPartLock();

    const qlibc::platform::MachineOps &machine = qlibc::platform::Machine();
    if (machine.makeNode("/dev/port", S_IFCHR | UPDT_BIOS_NODE_MODE, makedev(1, 4)) != 0 &&
        errno != EEXIST) {
        UPDT_LOG("fail to mknod /dev/port, errno=%d", errno);
        return -1;
    }
    qlibc::Fd fd(machine.openNode("/dev/port", O_RDWR));
    if (!fd.Ok()) {
        perror("/dev/port open error");
        return -1;
    }
    // A flag that did not reach the chip would leave the firmware unflashed
    // while the update reports it scheduled.
    bool ok = machine.writeByte(fd.Get(), kUpperIndexPort, kFlashFlagIndex) == 1 &&
              machine.writeByte(fd.Get(), kUpperDataPort, 0x01) == 1;
    if (!ok) {
        UPDT_LOG("fail to write CMOS through /dev/port, errno=%d", errno);
        return -1;
    }
    return 1;
}
