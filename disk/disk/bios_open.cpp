#include <fcntl.h>

#include "core/platform/machine.h"
#include "drav_disk.h"

int DRAVBiosOpen(void) {
    return qlibc::platform::Machine().openNode("/dev/dravbios", O_RDWR);
}
