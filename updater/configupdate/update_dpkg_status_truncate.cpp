#include <fcntl.h>
#include <unistd.h>

#include "updater/configupdate/steps_internal.h"

int UpdateDpkgStatusTruncate(void) {
    static const char kFile[] = "/var/lib/dpkg/status";
    int fd = open(kFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        UPDT_LIB_LOG("Failed to truncate the file [%s] [%m]", kFile);
        return -1;
    }
    (void)close(fd);
    return 0;
}
