#include <algorithm>
#include <cstring>

#include "core/cxx/file.h"
#include "core/info/info_internal.h"

int QLIBCINFOGetKeyValueFromTmp(const char *szKey, char *szValue, int cbValue) {
    if (szKey == nullptr || szValue == nullptr || cbValue <= 0) return QLIBC_FAIL(QLIBC_E_PARAM);
    std::string path;
    if (!qlibc::info::TmpCopyPath(szKey, &path)) return -1;
    // The first line as it stands, its newline included, at most cbValue - 1
    // bytes; an empty copy leaves the buffer untouched.
    const int rc = qlibc::file::ReadLines(path.c_str(), [&](std::string_view line) {
        const size_t n = std::min(line.size(), static_cast<size_t>(cbValue) - 1);
        memcpy(szValue, line.data(), n);
        szValue[n] = '\0';
        return qlibc::file::Visit::kStop;
    });
    if (rc == QLIBC_E_OPEN) return QLIBC_FAIL(QLIBC_E_OPEN);
    return 0;
}
