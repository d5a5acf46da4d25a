#include "core/cxx/lock.h"
#include "core/info/info_internal.h"

int QLIBCINFOSetKeyValue(const char *szKey, const char *szValue) {
    if (szKey == nullptr || szValue == nullptr) return QLIBC_FAIL(QLIBC_E_PARAM);
    qlibc::NamedLock lock(qlibc::kDravInfoLock, qlibc::LockMode::kExclusive, 5);
    if (!lock.Held()) return -1;
    int written = QLIBCFileSetKeyValue(qlibc::info::kInfoFile, szKey, szValue, "%s=\"%s\"\n");
    // Released also after a failed write; the write's code stays the one recorded.
    int released = lock.Release();
    return written < 0 || released != 0 ? -1 : 0;
}
