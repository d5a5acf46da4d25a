/*
 * Sets the crontab's mode through an open descriptor, so the file tested as regular is the very
 * one changed.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include "core/cxx/owners.h"
#include "service/crontab/crontab_internal.h"

void drav::crontab::CrontabModeSet() {
    // O_NONBLOCK keeps the open from waiting should the path be a FIFO.
    const qlibc::Fd fd(open(kCrontab, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (fd.Ok() && fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode)) (void)fchmod(fd.Get(), 0644);
}
