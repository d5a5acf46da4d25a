#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/lock.h"
#include "core/cxx/log.h"
#include "service/net/net_internal.h"

namespace {

int Read(char *szName) {
    char name[64];
    if (gethostname(name, sizeof(name)) != 0) return QLIBC_FAIL(QLIBC_E_SYSCALL);
    // A name that fills the buffer may have been cut and lack its end.
    if (memchr(name, '\0', sizeof(name)) == nullptr) return QLIBC_FAIL(QLIBC_E_SYSCALL);
    name[strcspn(name, ".")] = '\0';
    memcpy(szName, name, strlen(name) + 1);
    return szName[0] != '\0' ? 1 : 0;
}

}  // namespace

int DRAVILnxGetHostname(char *szName) {
    if (szName == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    // The kernel gives the name whole: an account reads it without the lock.
    qlibc::NamedLock lock(qlibc::kHostLock, qlibc::LockMode::kShared, 5);
    if (!lock.MayRead()) return QLIBC_FAIL(QLIBC_E_LOCK);
    int rc = Read(szName);
    return rc;
}
