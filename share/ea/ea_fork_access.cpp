#include <unistd.h>

#include "share/ea/ea_ops_internal.h"

drav::ea::ForkAccess::ForkAccess(const char *szPath, const struct stat &st)
    : path_(szPath), mode_(st.st_mode & 07777) {
    if (st.st_mode & S_IXUSR) return;
    euid_ = geteuid();
    if (euid_ != 0) {
        if (seteuid(0) != 0)
            QLIBC_LOG(LOG_ERR, "Fail to seteuid(0). %m");
        else
            rooted_ = true;
    }
    if (chmod(szPath, mode_ | S_IXUSR) != 0)
        QLIBC_LOG(LOG_ERR, "Fail to chmod. %m");
    else
        chmodded_ = true;
}

drav::ea::ForkAccess::~ForkAccess() {
    int e = errno;
    if (chmodded_ && chmod(path_.c_str(), mode_) != 0) QLIBC_LOG(LOG_ERR, "Fail to chmod. %m");
    if (rooted_ && seteuid(euid_) != 0) QLIBC_LOG(LOG_ERR, "Fail to seteuid() back. %m");
    errno = e;
}
