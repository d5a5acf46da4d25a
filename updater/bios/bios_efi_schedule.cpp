#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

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
    (void)UPDTSystem("/bin/mkdir -p " DRAV_BOOT_MOUNT "/BIOS_Update");
    // A failed copy is only logged; the flag below is set all the same.
    if (int rc = UPDTSystem("/bin/cp -af bios.ROM " DRAV_BOOT_MOUNT "/BIOS_Update"); rc != 0)
        UPDT_LOG("Failed to move bios rom, Err[%d]", rc);
    if (int rc = UPDTSystem("/bin/cp -af isflashx64.efi " DRAV_BOOT_MOUNT "/BIOS_Update"); rc != 0)
        UPDT_LOG("Failed to move bios flash tool, Err[%d]", rc);
    if (int rc = UPDTSystem("/bin/cp -af platform.ini " DRAV_BOOT_MOUNT "/BIOS_Update"); rc != 0)
        UPDT_LOG("Failed to move bios flash tool config, Err[%d]", rc);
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
