#include <fcntl.h>
#include <unistd.h>

#include "share/ea/ea_internal.h"

namespace {

void LogEuid(qlibc::EuidStep step, uid_t /*uid*/, int /*err*/) {
    if (step == qlibc::EuidStep::kRaise)
        QLIBC_LOG(LOG_ERR, "Fail to seteuid(0). %m");
    else
        QLIBC_LOG(LOG_ERR, "Fail to seteuid() back. %m");
}

}  // namespace

drav::ea::ForkAccess::ForkAccess(int fd, const struct stat &st)
    : fd_(fd), mode_(st.st_mode & 07777), root_((st.st_mode & S_IXUSR) == 0, LogEuid) {
    if (st.st_mode & S_IXUSR) return;
    // The mode changed through the file's own descriptor: what a link in its
    // place leads to is never given another mode.
    if (fchmod(fd_, mode_ | S_IXUSR) != 0)
        QLIBC_LOG(LOG_ERR, "Fail to chmod. %m");
    else
        chmodded_ = true;
}

drav::ea::ForkAccess::~ForkAccess() {
    int e = errno;
    if (chmodded_ && fchmod(fd_, mode_) != 0) QLIBC_LOG(LOG_ERR, "Fail to chmod. %m");
    errno = e;  // root_ then puts the effective uid back, errno kept
}
