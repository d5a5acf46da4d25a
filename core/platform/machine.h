// Hardware of the appliance that a program must never touch on this machine
// (I/O ports through "/dev/port", "/dev/mem", the kernel's identity) and the
// long waits of the update, as a table of operation functions. The real
// implementation is the default; when the directory kMachineFixtureDir exists,
// the fixture implementation answers from and records to files under it, so a
// sandboxed appliance never reaches the real machine's ports.
#pragma once

#include <sys/types.h>
#include <sys/utsname.h>

#include <ctime>

#pragma GCC visibility push(default)

namespace qlibc::platform {

// Every operation returns -1 with errno set on failure, as the system calls do.
struct MachineOps {
    // mknod(2) of a device node; EEXIST when something is there already.
    int (*makeNode)(const char *szPath, mode_t mode, dev_t dev);
    // Opens a device node; a descriptor (O_CLOEXEC) or -1.
    int (*openNode)(const char *szPath, int flags);
    // Writes one byte at an offset of an open node (for "/dev/port": outb to
    // that port); 1 or -1.
    ssize_t (*writeByte)(int fd, off_t offset, unsigned char byte);
    // uname(2).
    int (*getUname)(struct utsname *pName);
    // Waits for the given seconds, or less when fd (unless -1) becomes
    // readable first: 1 readable, 0 the time passed, -1.
    int (*wait)(int fd, unsigned seconds);
    // The time of day in seconds since the epoch, as time(2).
    time_t (*now)();
    // How many milliseconds a limit of that many seconds on a child lasts.
    long long (*limitMs)(unsigned long seconds);
    // The kernel's time zone in minutes west of UTC, without a daylight-saving
    // correction (settimeofday(2) without a time).
    int (*setZoneMinutesWest)(int minutesWest);
};

// The table in force (see core/platform/seam.h).
const MachineOps &Machine();

}  // namespace qlibc::platform

#pragma GCC visibility pop
