/*
 * Empties the dpkg status file through O_TRUNC alone, without writing anything; O_CREAT makes an
 * empty one where none exists.
 */
#include <fcntl.h>
#include <unistd.h>

#include "core/cxx/owners.h"
#include "updater/configupdate/steps_internal.h"

int UpdateDpkgStatusTruncate(void) {
    static const char kFile[] = "/var/lib/dpkg/status";
    qlibc::Fd fd(open(kFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd.Ok()) {
        UPDT_LIB_LOG("Failed to truncate the file [%s] [%m]", kFile);
        return -1;
    }
    return 0;
}
