#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/cxx/owners.h"
#include "core/platform/xattr.h"
#include "share/ea/ea_ops_internal.h"

namespace {

int ForkGet(const char *szPath, void *pValue, int cbValue) {
    struct stat st;
    if (stat(szPath, &st) != 0) return QLIBC_FAIL(errno == ENOENT ? QLIBC_E_NOENT : QLIBC_E_FSTAT);
    if (S_ISDIR(st.st_mode)) return QLIBC_FAIL(QLIBC_E_NOENT);
    drav::ea::ForkAccess access(szPath, st);
    std::string fork = qlibc::platform::Xattr().forkPath(szPath);
    struct stat fst;
    if (stat(fork.c_str(), &fst) != 0) {
        if (errno == ENOENT) return -1;
        QLIBC_LOG(LOG_ERR, "Fail to stat(%s). %m", fork.c_str());
        return -1;
    }
    if (fst.st_size == 0) {
        QLIBC_ERR(QLIBC_E_NOENT);
        errno = ENODATA;
        return -1;
    }
    if (fst.st_size > INT32_MAX) return QLIBC_FAIL(QLIBC_E_BUFFER);
    int length = static_cast<int>(fst.st_size);
    if (cbValue == 0) return length;
    if (cbValue < length) {
        QLIBC_ERR(DRAV_E_EA_RANGE);
        errno = ERANGE;
        return -1;
    }
    qlibc::Fd fd(open(fork.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        QLIBC_LOG(LOG_ERR, "Fail to open(%s). %m", fork.c_str());
        return -1;
    }
    ssize_t n = read(fd.Get(), pValue, static_cast<size_t>(length));
    if (n != length) {
        QLIBC_LOG(LOG_ERR, "Fail to read(%s). %m", fork.c_str());
        return -1;
    }
    return length;
}

}  // namespace

int DRAVEAXattrGet(const char *szPath, const char *szName, void *pValue, int cbValue) {
    if (!QLIBC_CHECK_ARG(szPath != nullptr, "((void *)0) != szPath")) return -1;
    if (!QLIBC_CHECK_ARG(szName != nullptr, "((void *)0) != szName")) return -1;
    if (!QLIBC_CHECK_ARG((cbValue > 0 && pValue != nullptr) || cbValue == 0,
                         "((0 < cbValue && NULL != szValue) || 0 == cbValue)"))
        return -1;
    if (strcmp(szName, drav::ea::kResourceForkName) == 0) return ForkGet(szPath, pValue, cbValue);
    return static_cast<int>(
        qlibc::platform::Xattr().get(szPath, szName, pValue, static_cast<size_t>(cbValue)));
}
