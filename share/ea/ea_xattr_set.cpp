#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/io.h"
#include "core/cxx/owners.h"
#include "core/platform/xattr.h"
#include "share/ea/ea_ops_internal.h"

namespace {

int ForkSet(const char *szPath, const void *pValue, int cbValue, int flags) {
    struct stat st;
    if (stat(szPath, &st) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to stat(%s). %m", szPath);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) return QLIBC_FAIL(QLIBC_E_NOENT);
    drav::ea::ForkAccess access(szPath, st);
    std::string fork = qlibc::platform::Xattr().forkPath(szPath);
    struct stat fst;
    if (stat(fork.c_str(), &fst) != 0) {
        QLIBC_LOG(LOG_ERR, "Fail to stat(%s). %m", fork.c_str());
        return -1;
    }
    if (flags == XATTR_REPLACE && fst.st_size == 0) {
        errno = ENODATA;
        return -1;
    }
    if (flags == XATTR_CREATE && fst.st_size != 0) {
        errno = EEXIST;
        return -1;
    }
    {
        qlibc::Fd fd(open(fork.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
        if (!fd.Ok()) {
            QLIBC_LOG(LOG_ERR, "Fail to open(%s). %m", fork.c_str());
            return -1;
        }
        if (!qlibc::WriteAll(fd.Get(), pValue, static_cast<size_t>(cbValue))) {
            QLIBC_LOG(LOG_ERR, "Fail to write(%s). %m", fork.c_str());
            return -1;
        }
    }
    sync();
    return 0;
}

}  // namespace

int DRAVEAXattrSet(const char *szPath, const char *szName, const void *pValue, int cbValue,
                   int flags) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath")) return -1;
    if (!QLIBC_CHECK_ARG(szName != nullptr, "((void *)0) != szName")) return -1;
    if (!QLIBC_CHECK_ARG(pValue != nullptr, "((void *)0) != szValue")) return -1;
    if (!QLIBC_CHECK_ARG(cbValue >= 0, "0 <= cbValue")) return -1;
    if (strcmp(szName, drav::ea::kResourceForkName) == 0)
        return ForkSet(szPath, pValue, cbValue, flags);
    return qlibc::platform::Xattr().set(szPath, szName, pValue, static_cast<size_t>(cbValue),
                                        flags);
}
